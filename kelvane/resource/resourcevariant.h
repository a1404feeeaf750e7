// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Variant entries of the resource cache: one source cached twice with different settings.
//
// A resource registered with a variant tag is named as usual (its file, for display, saving and
// reloading) but entered in the cache under its name followed by the tag, so that it does not
// clash with the entry of the plain name. findResource, releaseResourceByName and the names
// nextResource gives are those of the entries (tag included); releaseResource,
// isResourceRegistered and renameResource find a resource's entry by its tag. A rename keeps the
// tag; registerResource drops it. Main thread only.
#pragma once

#include "resource/resource.h"

namespace orvo {

// Registers the resource named p_name under p_name followed by p_variant, first taking it out of
// the cache under its current entry. An empty or null tag registers as registerResource does.
// When another entry already has the tagged name the older entry stays, as with registerResource.
void registerResourceVariant(Resource* p_resource, const char* p_name, const char* p_variant);
// The name of the resource's cache entry: its name, followed by its variant tag when it has one;
// null without a name.
const char* resourceCacheKey(const Resource* p_resource);

}  // namespace orvo
