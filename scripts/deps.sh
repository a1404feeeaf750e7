#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kelvane needs.
# Idempotent: packages already present are skipped, and the package lists are refreshed
# only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config git
  # tests and benchmarks; LeakSanitizer's runtime for the release leak check
  libgtest-dev libgmock-dev libbenchmark-dev liblsan0
  # the mesh map benchmark compares with meshoptimizer's shadow index buffer
  libmeshoptimizer-dev
  # the MikkTSpace tangents are compared with Blender's, run in background mode; model import
  # reads Blender's OBJ, PLY and STL files and compares with assimp's reading of them
  blender assimp-utils
  # reference spline evaluation beside the keyframe benchmark
  libgsl-dev
  # reference affine transforms beside the transform-chain benchmark
  libeigen3-dev
  # the compute ray tracer builds its BVHs with Embree's builder API
  libembree-dev
  # independent checks of kvtool results
  python3-numpy python3-scipy
  # the areas of triangulated outlines
  python3-shapely
  # which files a kvtool run opens (glint dictionaries, custom shader names)
  strace
  # ZPIC image bands are zstd frames; the independent ZPIC and PSD checks
  libzstd-dev python3-zstandard python3-psd-tools imagemagick
  # locale definitions: a test compiles a decimal-comma locale with localedef
  locales
  # JSON documents and gzip streams
  libcjson-dev zlib1g-dev
  # LZ4-packed sections of USD crate files
  liblz4-dev
  # independent checks of written JSON and gzip/TAR archives
  jq gzip tar
  # the baked UV island outlines are checked as XML and rendered by an independent SVG renderer
  libxml2-utils librsvg2-bin
  # independent decoders that check the block-compression output
  python3 python3-pil libnvtt-bin
  # GPU library: Vulkan loader, the software driver, the validation layer, vulkaninfo, glslang
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers vulkan-tools glslang-dev glslang-tools
  # image file libraries
  libpng-dev libjpeg62-turbo-dev libtiff-dev libopenexr-dev zlib1g-dev
  # independent encoders and decoders for the image file fixtures and round trips
  openexr libtiff-tools openimageio-tools python3-openimageio
  # an independent checker of written PNG files
  pngcheck
  # HLSL compiled at run time: SPIRV-Tools and its standalone validator
  spirv-tools
  # pen pressure and tilt through XInput2 on the SDL desktop; tooltips the pointer passes through
  # (the X shape extension)
  libxi-dev libxext-dev
  # the program's windows driven in tests: xdotool types, clicks, drags and resizes; xwininfo
  # (x11-utils) reads their geometry
  xdotool x11-utils
  # the open, save and folder dialogs of the SDL desktop
  zenity
  # opening rendered files and folders with the desktop's application ("Open When Done")
  xdg-utils
  # the GUI font sheets are rendered with FreeType from the DejaVu fonts (kvtool gui make-fonts)
  libfreetype-dev fonts-dejavu-core
  # fuzz targets of the file readers (the fuzz preset): clang with libFuzzer
  clang libclang-rt-dev
  # windows with a Vulkan surface (SDL2); tests run them under Xvfb and take screenshots of the
  # root window with xwd, read by ImageMagick (xvfb-run needs xauth)
  libsdl2-dev xvfb xauth x11-apps imagemagick
  # video files: FFmpeg's muxers, encoders (libx264 comes with libavcodec) and pixel conversion;
  # the ffmpeg and ffprobe programs check the files and run beside the video benchmark
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  # the HTTP client (libcurl, OpenSSL flavour) and the loopback file server (cpp-httplib); the
  # network checks make a test certificate with openssl, run in a network namespace of their
  # own (unshare, ip) and list listeners with ss
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl util-linux iproute2
  # the embedded Python (Debian's CPython 3.11) and the installer of plugins' requirements
  python3-dev python3-pip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
