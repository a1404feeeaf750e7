"""What the Blender scripts of the Cycles bake comparisons share: an empty scene baked by Cycles
on the CPU, and a bake target's image material."""
import bpy


def cycles_scene(samples):
    """Blender's factory settings without objects; the scene renders with Cycles on the CPU at
    SAMPLES samples, without denoising (Debian's build has no denoiser, and a bake asking for
    one stays black). Returns the scene."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False
    return scene


def bake_into(target, image, material=None):
    """Gives TARGET one material, MATERIAL or a new node material, whose active node is an image
    node on IMAGE: the image a bake of TARGET writes into."""
    if material is None:
        material = bpy.data.materials.new("bake")
        material.use_nodes = True
    node = material.node_tree.nodes.new("ShaderNodeTexImage")
    node.image = image
    material.node_tree.nodes.active = node
    target.data.materials.clear()
    target.data.materials.append(material)


def make_active(target, *others):
    """Selects TARGET and OTHERS alone and makes TARGET the active object."""
    bpy.ops.object.select_all(action="DESELECT")
    for obj in others + (target,):
        obj.select_set(True)
    bpy.context.view_layer.objects.active = target
