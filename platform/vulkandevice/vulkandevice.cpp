/*
 * Builds the Vulkan instance, optional surface, logical device and single queue, and can then
 * start the cpr library on them. createGraphicsDevice runs createVulkanDevice and then
 * initGraphicsLibrary. Once the instance exists, a failing step goes through destroyPartial, which
 * releases what was made so far and clears the struct, so a caller gets back either a complete
 * device or an empty one. The validation callback shares one atomic counter with the functions
 * that read and reset it. Adapter choice depends on the surface, so the surface is made before the
 * devices are examined.
 */
#include "vulkandevice/vulkandevice.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpr/error.h"
#include "cpr/render.h"

namespace platform {

static constexpr const char* kSource = "platform/vulkandevice/vulkandevice";

namespace {

const char* const kValidationLayer = "VK_LAYER_KHRONOS_validation";
// Atomic because the layers call back on whichever thread made the Vulkan call that triggered the
// message.
std::atomic<uint32_t> g_validationMessages{0};

// The Vulkan loader sends its own notices through the same messenger under this id name (for
// instance that VK_INSTANCE_LAYERS switched a layer on); they say nothing about our use of the API.
constexpr const char* kLoaderMessageId = "Loader Message";

// Null data or a null id name counts as not from the loader, so such a message is counted as a
// validation message.
bool isLoaderMessage(const VkDebugUtilsMessengerCallbackDataEXT* p_data) {
  return p_data && p_data->pMessageIdName && std::strcmp(p_data->pMessageIdName, kLoaderMessageId) == 0;
}

// Loader notices are printed and never counted; every warning or error of the layers is
// printed and counted, so that a validated run with one of them fails.
VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT p_severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* p_data, void*) {
  // The severity bits rise in value from verbose through info and warning to error, so a plain
  // comparison drops the two lower levels, even if messengerInfo is later widened to ask for them.
  if (p_severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
  const char* text = p_data && p_data->pMessage ? p_data->pMessage : "(no text)";
  if (isLoaderMessage(p_data)) {
    std::fprintf(stderr, "Vulkan loader: %s\n", text);
    return VK_FALSE;
  }
  g_validationMessages.fetch_add(1);
  std::fprintf(stderr, "Vulkan validation: %s\n", text);
  // VK_TRUE would make the layer abort the Vulkan call that caused the message; VK_FALSE lets it
  // proceed as it would without validation.
  return VK_FALSE;
}

// Used twice by createVulkanDevice: chained into the instance creation and passed to the
// messenger's own create call, so both filter alike and count into the same total.
VkDebugUtilsMessengerCreateInfoEXT messengerInfo() {
  VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  info.pfnUserCallback = &onValidationMessage;
  return info;
}

// True when a leak checker runs in this process: a sanitizer build, or LeakSanitizer's runtime
// preloaded into a release build.
bool leakCheckerActive() { return dlsym(RTLD_DEFAULT, "__lsan_do_leak_check") != nullptr; }

// Under a leak checker, every library loaded so far (the Vulkan drivers and layers among them)
// stays mapped until the process ends. The drivers keep some allocations until exit, and the
// Vulkan loader unloads them before the leak report, which would leave those reports without a
// module name; held open, they carry their library's name and tests/lsan.supp skips them.
void holdLoadedLibrariesForLeakCheck() {
  // Without a leak checker nothing is pinned, and libraries are unloaded as usual.
  if (!leakCheckerActive()) return;
  // The names are copied here because the dlopen calls come after the iteration. There RTLD_NOLOAD
  // keeps dlopen from mapping anything new, and RTLD_NODELETE marks the library as staying mapped,
  // so the returned handles need not be kept.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* p_info, size_t, void* p_names) {
        // The main program is listed with an empty name and needs no pinning.
        if (p_info->dlpi_name && p_info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(p_names)->emplace_back(p_info->dlpi_name);
        // Zero continues the iteration; another value would stop it at the first library.
        return 0;
      },
      &names);
  // Outside the iteration, which holds the loader's lock.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Asks for the count first, then for the entries. With no layers installed the vector is empty and
// the answer is false. The comparison is exact and case-sensitive.
bool hasLayer(const char* p_name) {
  uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const VkLayerProperties& layer : layers)
    if (std::strcmp(layer.layerName, p_name) == 0) return true;
  return false;
}

// The features the GPU library cannot do without, and whether the device has them.
struct DeviceFeatures {
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceVulkan11Features v11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
  VkPhysicalDeviceFeatures2 core{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};

  // Links core to v11 to v12 to v13, so that one call fills all four structs. The links point into
  // this same object: a copy would still point at the original's members, so query the object that
  // will be used. The device must offer Vulkan 1.3, which createVulkanDevice checks first.
  void query(VkPhysicalDevice p_device) {
    v12.pNext = &v13;
    v11.pNext = &v12;
    core.pNext = &v11;
    vkGetPhysicalDeviceFeatures2(p_device, &core);
  }
  // Meaningful only after query; before it the flags are zero and the answer is false.
  bool usable() const {
    return v12.timelineSemaphore && v12.hostQueryReset && v13.synchronization2 && v13.dynamicRendering;
  }
  // Everything the device offers is enabled, except checks that only cost speed and
  // capture-replay modes.
  void trimForEnable() {
    core.features.robustBufferAccess = VK_FALSE;
    v12.bufferDeviceAddressCaptureReplay = VK_FALSE;
    v12.bufferDeviceAddressMultiDevice = VK_FALSE;
    v13.robustImageAccess = VK_FALSE;
  }
};

bool hasDeviceExtension(VkPhysicalDevice p_device, const char* p_name) {
  uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(p_device, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> extensions(count);
  vkEnumerateDeviceExtensionProperties(p_device, nullptr, &count, extensions.data());
  for (const VkExtensionProperties& extension : extensions)
    if (std::strcmp(extension.extensionName, p_name) == 0) return true;
  return false;
}

// Takes the first family that can do graphics and compute together and, with a surface, can
// present to it. One family must do it all because the device gets a single queue. r_family is
// written only on success; a null surface skips the presentation test.
bool findQueueFamily(VkPhysicalDevice p_device, VkSurfaceKHR p_surface, uint32_t& r_family) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(p_device, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(p_device, &count, families.data());
  const VkQueueFlags kNeeded = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
  for (uint32_t i = 0; i < count; ++i) {
    // Both bits must be present, not just one: graphics is 1 and compute 2, so kNeeded is 3. A
    // compute-only family with flags 2 gives 2 and is skipped, while flags 7 give 3 and pass.
    if ((families[i].queueFlags & kNeeded) != kNeeded) continue;
    if (p_surface) {
      VkBool32 present = VK_FALSE;
      if (vkGetPhysicalDeviceSurfaceSupportKHR(p_device, i, p_surface, &present) != VK_SUCCESS || !present) continue;
    }
    r_family = i;
    return true;
  }
  return false;
}

// Releases whatever has been created, in reverse dependency order: the instance goes last because
// the others were made from it. Null handles are skipped, which lets it serve a half-built device
// as well as a complete one, and the final reset makes a second call do nothing.
void destroyPartial(VulkanDevice& r_device) {
  if (r_device.device) vkDestroyDevice(r_device.device, nullptr);
  if (r_device.surface) vkDestroySurfaceKHR(r_device.instance, r_device.surface, nullptr);
  if (r_device.messenger) {
    // The messenger functions belong to an extension, so they are looked up through the instance
    // and may come back null.
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(r_device.instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(r_device.instance, r_device.messenger, nullptr);
  }
  if (r_device.instance) vkDestroyInstance(r_device.instance, nullptr);
  r_device = VulkanDevice();
}

}  // namespace

// A case-sensitive substring test; null gives false. It says nothing about whether the device is
// hardware, so createVulkanDevice checks the device type separately.
bool isPreferredAdapterName(const char* p_name) {
  return p_name && (std::strstr(p_name, "NVIDIA") || std::strstr(p_name, "AMD"));
}

// Passes on the handles and the queue family; the surface and the messenger stay with this struct.
// Valid once createVulkanDevice has succeeded.
cpr::DeviceDesc VulkanDevice::deviceDesc() const {
  cpr::DeviceDesc desc;
  desc.instance = instance;
  desc.adapter = adapter;
  desc.device = device;
  desc.queue = queue;
  desc.queueFamily = queueFamily;
  return desc;
}

uint32_t validationMessageCount() { return g_validationMessages.load(); }
void resetValidationMessageCount() { g_validationMessages.store(0); }

bool createVulkanDevice(const VulkanDeviceOptions& p_options, VulkanDevice& r_device) {
  const char* kFunction = "platform::createVulkanDevice";
  // Handles already in r_device are forgotten, not destroyed, so pass in an empty struct or one
  // that was destroyed before.
  r_device = VulkanDevice();

  // A copy, so that adding the validation extensions leaves the caller's options unchanged.
  std::vector<const char*> extensions = p_options.instanceExtensions;
  std::vector<const char*> layers;
  VkDebugUtilsMessengerCreateInfoEXT messenger = messengerInfo();
  VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT validationFeatures{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
  validationFeatures.enabledValidationFeatureCount = 1;
  validationFeatures.pEnabledValidationFeatures = enables;
  // Chaining the messenger info into the instance creation covers messages sent during
  // vkCreateInstance and vkDestroyInstance, when the messenger object made below does not exist.
  validationFeatures.pNext = &messenger;
  if (p_options.validation) {
    if (!hasLayer(kValidationLayer)) {
      if (p_options.reportFailures)
        cpr::reportError(cpr::ERROR_SETUP_INSTANCE, "the Vulkan validation layer is not installed", kSource,
                         kFunction, __LINE__);
      return false;
    }
    layers.push_back(kValidationLayer);
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
  }

  VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  application.pApplicationName = "Kelvane";
  application.pEngineName = "cpr";
  application.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  instanceInfo.pNext = p_options.validation ? &validationFeatures : nullptr;
  instanceInfo.pApplicationInfo = &application;
  instanceInfo.enabledLayerCount = static_cast<uint32_t>(layers.size());
  instanceInfo.ppEnabledLayerNames = layers.data();
  instanceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  instanceInfo.ppEnabledExtensionNames = extensions.data();
  VkResult result = vkCreateInstance(&instanceInfo, nullptr, &r_device.instance);
  if (result != VK_SUCCESS) {
    // Nothing else has been created yet, so clearing the handle is all the cleanup needed.
    r_device.instance = VK_NULL_HANDLE;
    if (p_options.reportFailures)
      cpr::reportErrorf(cpr::ERROR_SETUP_INSTANCE, kSource, kFunction, __LINE__, false,
                        "cannot create the Vulkan instance (%d)", static_cast<int>(result));
    return false;
  }
  if (p_options.validation) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(r_device.instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create) create(r_device.instance, &messenger, nullptr, &r_device.messenger);
  }

  if (p_options.createSurface) {
    // Made before the adapter search, since findQueueFamily tests each queue family against this
    // surface.
    r_device.surface = p_options.createSurface(r_device.instance);
    if (!r_device.surface) {
      if (p_options.reportFailures)
        cpr::reportError(cpr::ERROR_SETUP_SURFACE, "cannot create the window surface", kSource, kFunction, __LINE__);
      destroyPartial(r_device);
      return false;
    }
  }

  // The adapter: the first usable NVIDIA or AMD device that is not a software device, else
  // the first usable one.
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(r_device.instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  // With no devices the vector stays empty, both passes find nothing, and the function ends in the
  // no-adapter failure.
  if (count) vkEnumeratePhysicalDevices(r_device.instance, &count, devices.data());
  // Called only now because creating the instance and listing its devices has loaded the drivers
  // and layers that are to be held.
  holdLoadedLibrariesForLeakCheck();
  VkPhysicalDevice chosen = VK_NULL_HANDLE;
  uint32_t chosenFamily = 0;
  const bool presentation = p_options.presentation || r_device.surface;
  // Pass 0 accepts only preferred hardware, pass 1 any usable device, software ones included. If
  // the list holds another maker's GPU and then an AMD one, pass 0 takes the second; without the
  // AMD one, pass 1 takes the first.
  for (int pass = 0; pass < 2 && !chosen; ++pass) {
    for (VkPhysicalDevice device : devices) {
      VkPhysicalDeviceProperties properties{};
      vkGetPhysicalDeviceProperties(device, &properties);
      // The packed version keeps major and minor above the patch number, so 1.3 with any patch
      // passes and 1.2 with a high patch does not.
      if (properties.apiVersion < VK_API_VERSION_1_3) continue;
      if (pass == 0 && (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU ||
                        !isPreferredAdapterName(properties.deviceName)))
        continue;
      DeviceFeatures features;
      features.query(device);
      uint32_t family = 0;
      if (!features.usable() || !findQueueFamily(device, r_device.surface, family)) continue;
      if (presentation && !hasDeviceExtension(device, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) continue;
      chosen = device;
      chosenFamily = family;
      break;
    }
  }
  if (!chosen) {
    if (p_options.reportFailures)
      cpr::reportError(cpr::ERROR_SETUP_NO_ADAPTER, "no Vulkan 1.3 device with a graphics and compute queue found",
                       kSource, kFunction, __LINE__);
    destroyPartial(r_device);
    return false;
  }

  // Queried afresh, since the structs filled during the search were local to the loop.
  DeviceFeatures features;
  features.query(chosen);
  features.trimForEnable();
  float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queueInfo.queueFamilyIndex = chosenFamily;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &priority;
  std::vector<const char*> deviceExtensions;
  if (presentation) deviceExtensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  // The features travel in this chain, so pEnabledFeatures stays null; Vulkan forbids giving both.
  deviceInfo.pNext = &features.core;
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queueInfo;
  deviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
  deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
  result = vkCreateDevice(chosen, &deviceInfo, nullptr, &r_device.device);
  if (result != VK_SUCCESS) {
    // Cleared first so that destroyPartial does not try to destroy a device that was never made.
    r_device.device = VK_NULL_HANDLE;
    if (p_options.reportFailures)
      cpr::reportErrorf(cpr::ERROR_SETUP_DEVICE, kSource, kFunction, __LINE__, false,
                        "cannot create the Vulkan device (%d)", static_cast<int>(result));
    destroyPartial(r_device);
    return false;
  }
  r_device.adapter = chosen;
  r_device.queueFamily = chosenFamily;
  vkGetDeviceQueue(r_device.device, chosenFamily, 0, &r_device.queue);
  return true;
}

bool createGraphicsDevice(const VulkanDeviceOptions& p_options, VulkanDevice& r_device) {
  // Each step cleans up after its own failure, so r_device is empty whenever this returns false.
  // The reportFailures option reaches only the first step.
  return createVulkanDevice(p_options, r_device) && initGraphicsLibrary(r_device);
}

bool initGraphicsLibrary(VulkanDevice& r_device) {
  cpr::RenderDesc desc;
  desc.device = r_device.deviceDesc();
  if (!cpr::Render::init(desc)) {
    destroyPartial(r_device);
    return false;
  }
  return true;
}

void destroyVulkanDevice(VulkanDevice& r_device) { destroyPartial(r_device); }

void destroyGraphicsDevice(VulkanDevice& r_device) {
  // The library runs on this device, so it must be shut down while the device still exists.
  cpr::Render::shutdown();
  destroyPartial(r_device);
}

}  // namespace platform
