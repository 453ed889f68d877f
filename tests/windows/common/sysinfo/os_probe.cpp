// Prints what SysInfo makes of the system it runs on: "<major>.<minor> <product type> <code> <name>".
#include <cstdio>

#include "sysinfo/SysInfo.h"

int main() {
    const SysInfo::OsVersion& version = SysInfo::osVersion();
    std::printf("%u.%u %u %d %s\n", version.major, version.minor, version.productType,
                SysInfo::osVersionCode(), SysInfo::osName().c_str());
    return 0;
}
