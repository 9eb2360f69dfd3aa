// Facts about this machine and its system for usage reports and the gate's machine
// identifier. Each call reads its source afresh, except PcId(), which is computed
// once per process. Unreadable sources give the fallbacks named below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vht::platform {

std::string MachineGuid();    // /etc/machine-id; empty when unreadable
std::string ProcessorName();  // "model name" of /proc/cpuinfo; empty when unreadable
std::string OsVersion();      // major.minor.build of the kernel, "0" for a missing part
std::string OsProductName();  // PRETTY_NAME of /etc/os-release; empty when unreadable
std::string CountryCode();    // territory of the user's locale ("US"); empty when unknown
std::string ComputerName();   // host name; empty when unreadable

// The PC id: computer name, processor signature and adapter signature as decimals.
std::string PcId();

// The pieces of the PC id, exposed for the machines tests cannot fake.
uint32_t ProcessorSignature(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx);
uint32_t AdapterSignature(const std::vector<uint8_t>& hardwareAddress);
// Combines the first adapters' signatures: one gives it unchanged, two give
// min * 65536 + max, none gives nothing (false).
bool CombineAdapterSignatures(const std::vector<uint32_t>& signatures, uint64_t* combined);

}  // namespace vht::platform
