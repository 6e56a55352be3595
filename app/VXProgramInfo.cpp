#include "app/VXProgramInfo.h"

#include "platform/BundleInfo.h"

#include <QCoreApplication>

void VXProgramInfo::announce() {
    QCoreApplication::setApplicationName("Quenara");
    QCoreApplication::setOrganizationName("Veltrix Software");
    vx::BundleInfo::set("Quenara", QUENARA_VERSION);
}
