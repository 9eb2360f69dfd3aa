/*
 * Reads machine facts from Linux sources: /etc/machine-id, /proc/cpuinfo, uname, /etc/os-release,
 * the user's locale, the host name and the network interfaces. PcId joins the host name, a sum
 * over the registers of CPUID leaf 0 and the signatures of up to two hardware addresses into one
 * string, computed once per process. ProcessorSignature, AdapterSignature and
 * CombineAdapterSignatures are plain arithmetic on their arguments.
 */
#include "platform/machine_info.h"

#include <cpuid.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "base/file_util.h"
#include "platform/user_locale.h"

namespace vht::platform {
namespace {

std::string Trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// The value after "key" and its separator on the first line that starts with key.
std::string FieldOf(const std::string& text, const std::string& key, char separator) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    auto at = line.find(separator, key.size());
    // The part between key and separator must be blank, so "model name\t: X" matches while "model
    // names: X" does not.
    if (at == std::string::npos || Trim(line.substr(key.size(), at - key.size())) != "") continue;
    return Trim(line.substr(at + 1));
  }
  return {};
}

std::string Unquote(std::string s) {
  // Strips one pair of matching single or double quotes around the value.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  return s;
}

std::string FileText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

// Adds the two 16-bit halves: 0x00030005 gives 3 + 5 = 8.
uint32_t Halves(uint32_t v) { return (v & 0xFFFF) + (v >> 16); }

// Hardware addresses of the interfaces that have one, in interface order, loopback
// and all-zero addresses left out.
std::vector<std::vector<uint8_t>> HardwareAddresses() {
  std::vector<std::pair<int, std::vector<uint8_t>>> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (a->ifa_flags & IFF_LOOPBACK) continue;
    auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    std::vector<uint8_t> mac(ll->sll_addr, ll->sll_addr + ll->sll_halen);
    if (std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; })) continue;
    found.emplace_back(ll->sll_ifindex, std::move(mac));
  }
  ::freeifaddrs(list);
  // Orders by interface index so the adapters ComputePcId picks follow interface numbering; equal
  // indexes keep their listing order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::vector<uint8_t>> addresses;
  for (auto& [index, mac] : found) addresses.push_back(std::move(mac));
  return addresses;
}

std::string ComputePcId() {
  std::string id = ComputerName();
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 0 returns the highest standard leaf in eax and the vendor string in ebx, edx and ecx; all
  // four feed the signature.
  __cpuid_count(0, 0, eax, ebx, ecx, edx);
  id += std::to_string(ProcessorSignature(eax, ebx, ecx, edx));
  std::vector<uint32_t> signatures;
  for (const auto& mac : HardwareAddresses()) {
    signatures.push_back(AdapterSignature(mac));
    // Only the first two adapters count, the most CombineAdapterSignatures reads.
    if (signatures.size() == 2) break;
  }
  uint64_t combined = 0;
  // Without any hardware address the id is just the host name followed by the processor signature.
  if (CombineAdapterSignatures(signatures, &combined)) id += std::to_string(combined);
  return id;
}

}  // namespace

std::string MachineGuid() { return Trim(FileText("/etc/machine-id")); }

std::string ProcessorName() { return FieldOf(FileText("/proc/cpuinfo"), "model name", ':'); }

std::string OsVersion() {
  utsname u {};
  if (::uname(&u) != 0) return "0.0.0";
  int major = 0, minor = 0, build = 0;
  // Parts that do not parse stay 0: a release "6.8-arch1" gives "6.8.0".
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

std::string OsProductName() {
  return Unquote(FieldOf(FileText("/etc/os-release"), "PRETTY_NAME", '='));
}

std::string CountryCode() {
  std::string locale = UserLocaleName();  // language[_TERRITORY][.codeset][@modifier]
  auto underscore = locale.find('_');
  if (underscore == std::string::npos) return {};
  // Takes the two characters after the underscore: "de_AT.UTF-8" gives "AT"; anything but two
  // letters gives empty.
  std::string territory = locale.substr(underscore + 1, 2);
  bool letters = territory.size() == 2 && std::isalpha(static_cast<unsigned char>(territory[0])) &&
                 std::isalpha(static_cast<unsigned char>(territory[1]));
  return letters ? territory : std::string();
}

std::string ComputerName() {
  char name[1024] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name is
  // truncated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string PcId() {
  static std::once_flag once;
  static std::string id;
  // call_once runs the computation a single time; every later call, from any thread, returns the
  // stored string.
  std::call_once(once, [] { id = ComputePcId(); });
  return id;
}

uint32_t ProcessorSignature(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
  return Halves(eax) + Halves(ebx) + Halves(ecx) + Halves(edx);
}

uint32_t AdapterSignature(const std::vector<uint8_t>& address) {
  uint32_t sum = 0;
  // Reads the address as little-endian 16-bit words, an odd last byte on its own, summed modulo
  // 65536: bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204.
  for (size_t i = 0; i < address.size(); i += 2) {
    uint32_t word = address[i];
    if (i + 1 < address.size()) word |= static_cast<uint32_t>(address[i + 1]) << 8;
    sum = (sum + word) % 65536;
  }
  return sum;
}

bool CombineAdapterSignatures(const std::vector<uint32_t>& signatures, uint64_t* combined) {
  if (signatures.empty()) return false;
  if (signatures.size() == 1) {
    *combined = signatures[0];
  } else {
    // The smaller signature goes high: 5 and 3 give 3 * 65536 + 5 = 196613, the same in either
    // order.
    uint64_t low = std::min(signatures[0], signatures[1]);
    uint64_t high = std::max(signatures[0], signatures[1]);
    *combined = low * 65536 + high;
  }
  return true;
}

}  // namespace vht::platform
