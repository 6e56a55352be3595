/*
 * Hands the name and QUENARA_VERSION to the bundle information, or joins them.
 */
#include "app/VXProgramInfo.h"

#include "platform/BundleInfo.h"

void VXProgramInfo::announce() { vx::BundleInfo::set(kName, QUENARA_VERSION); }

std::string VXProgramInfo::softwareName() { return std::string(kName) + " " + QUENARA_VERSION; }
