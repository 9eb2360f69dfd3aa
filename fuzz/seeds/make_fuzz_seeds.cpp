// Writes the seed corpora of the fuzz targets below <source>/fuzz/<area>/corpus/<target>/
// from the launcher's and the publisher's own writers, and from small pieces of the
// shipped resources for the toolkit's parsers. Run by hand when a format changes.
#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "net/resume_record.h"
#include "platform/message_endpoint.h"
#include "support/fuzz_files.h"
#include "system/game_balloon.h"
#include "system/update_lists.h"
#include "update/apply_list.h"
#include "update/release_publisher.h"
#include "update/release_record.h"
#include "update/version_map.h"

namespace {

using namespace vht;

// The source folder from the command line, set by main before any seed is written; every corpus
// folder and resource path is built from it.
std::string source;

// Creates the folder on each call so that a seed never lands in a missing folder, e.g. ("kit",
// "skin_fuzzer") gives <source>/fuzz/kit/corpus/skin_fuzzer.
std::string Corpus(const std::string& area, const std::string& target) {
  std::string folder = source + "/fuzz/" + area + "/corpus/" + target;
  CreateDirectoryTree(folder);
  return folder;
}

void Seed(const std::string& area, const std::string& target, const std::string& name, const std::string& bytes) {
  fuzz::WriteBytes(Corpus(area, target) + "/" + name, bytes);
}

// A shipped resource, cut to its first `limit` bytes (all of it with npos or a limit beyond its
// size); a file that cannot be read ends the run with status 1 instead of leaving an empty seed.
std::string Resource(const std::string& path, size_t limit = std::string::npos) {
  std::string text;
  if (!ReadWholeFile(source + "/resources/" + path, &text)) {
    std::fprintf(stderr, "cannot read resources/%s\n", path.c_str());
    std::exit(1);
  }
  return text.substr(0, limit);
}

// A file written by `write` below the scratch folder, read back.
template <typename Write>
std::string Written(const std::string& name, Write write) {
  // For writers that only take a path: the file is written in the scratch folder and its bytes
  // become the seed.
  const std::string path = fuzz::ScratchPath(name);
  write(path);
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

// The parser does not check signatures, so the seeds carry a stand-in of the right size.
void ReleaseRecords() {
  ReleaseRecord record{"game", "1020304_7_5", "1020304_7_5", "2.0.1", 7, 1900000000, {}, {}};
  record.files["TARN.exe"] = {1234, "0123456789abcdef0123456789abcdef", std::string(64, 'a')};
  // 5000000000 is above 2^32 (4294967296), so the seed carries a size that needs 64 bits.
  record.files["data/a.pak"] = {5000000000, "fedcba9876543210fedcba9876543210", std::string(64, 'b')};
  record.patches["1020304_7_4"]["TARN.exe"] = {120, "00112233445566778899aabbccddeeff", std::string(64, 'c')};
  const std::string signature(64, '\x5a');
  Seed("update", "release_record_fuzzer", "game_record", FormatSignedRecord(FormatRecordBody(record), signature));
  // The launcher record keeps the game's files but has its patches cleared, so one of the two
  // seeds has no patch section.
  record.product = "launcher";
  record.version = "2.0.1";
  record.patches.clear();
  Seed("update", "release_record_fuzzer", "launcher_record", FormatSignedRecord(FormatRecordBody(record), signature));
}

// The same three files in the local and the server layout, one of them of size 0 and one above 32
// bits, plus a one-entry patch list against the previous version.
void VersionMaps() {
  const VersionMap files = {{"TARN.exe", {"0123456789abcdef0123456789abcdef", 1234}},
                            {"data/a.pak", {"fedcba9876543210fedcba9876543210", 5000000000}},
                            {"data/sound/b.bank", {"00112233445566778899aabbccddeeff", 0}}};
  Seed("update", "version_map_fuzzer", "local_layout", FormatVersionMap(files, "1020304_7_5"));
  Seed("update", "version_map_fuzzer", "server_layout", FormatServerVersionMap(files, "1020304_7_5"));
  const VersionMap patches = {{"TARN.exe", {"0123456789abcdef0123456789abcdef", 120}}};
  Seed("update", "version_map_fuzzer", "patch_list", FormatServerVersionMap(patches, "1020304_7_4"));
}

// The first answer has only the base URL, the game version and an empty map; the second fills the
// launcher, remote settings, pre-download URLs and an inline game map, so both the bare and the
// full forms are seeded.
void GateAnswers() {
  PublishRequest request;
  request.baseUrl = "https://content.example/release/";
  request.game.version = "1020304_7_5";
  Seed("update", "gate_fuzzer", "urls_plain", FormatGateAnswer(request, ""));
  request.launcher = ReleaseSource{"", "launcher_2", {}};
  request.remote.activityAddr = "https://activity.example/";
  request.remote.forceLauncherUpdate = true;
  request.remote.transToGame = Json::Value("--lang=en");
  request.preDownloadUrls = {"https://next.example/game/", "https://mirror.example/game/"};
  request.gameMapInGateAnswer = true;
  const VersionMap files = {{"TARN.exe", {"0123456789abcdef0123456789abcdef", 1234}}};
  Seed("update", "gate_fuzzer", "urls_others_cdn",
       FormatGateAnswer(request, FormatServerVersionMap(files, "1020304_7_5")));
  // Built from the same filled request as the second gate answer.
  Seed("update", "gate_fuzzer", "pre_download", FormatPreDownloadAnswer(request));
}

void ApplyLists() {
  // The install folder holds a space, so the writer's handling of spaces in paths reaches the
  // corpus.
  Seed("update", "apply_list_fuzzer", "apply_list", Written("apply_list.txt", [](const std::string& path) {
         WriteApplyList(path, ApplyList{"1020304_7_5", {"TARN.exe", "data/a.pak", "data/sound/b.bank"}, "/games/Varnholt Game", "1020304_7_4"});
       }));
}

// Uses the file, digest and size that resume_record_fuzzer loads with; the first range then starts
// at 4096 and the second is removed, leaving a gap between the ranges kept.
void ResumeRecords() {
  std::vector<net::ChunkRecord> ranges = net::PlanChunks(3 * net::kChunkSize + 1000);
  ranges[0].begin = 4096;
  ranges.erase(ranges.begin() + 1);
  const std::string file = fuzz::ScratchPath("game/data.pak");
  net::SaveResume(file, "0123456789abcdef0123456789abcdef", ranges);
  std::string record;
  ReadWholeFile(net::ResumePath(file), &record);
  Seed("net", "resume_record_fuzzer", "record", record);
}

void UpdateLists() {
  Seed("system", "update_lists_fuzzer", "browser_runtime", Written("cef_update.txt", [](const std::string& path) {
         system::WriteUpdateList(path, {"libcef.so", "locales/en-US.pak"});
       }));
  Seed("system", "update_lists_fuzzer", "fonts", Written("font_update.txt", [](const std::string& path) {
         system::WriteUpdateList(path, {"fonts/Title.ttf"});
       }));
}

// An ASCII request, one with multi-byte UTF-8 title and text plus a sound path, and one with an
// 80-byte title and every other string empty.
void Balloons() {
  using system::BalloonRequest;
  Seed("system", "balloon_fuzzer", "plain", system::EncodeBalloonRequest(BalloonRequest{"Varnholt", "The raid starts now", "", 0x1234}));
  Seed("system", "balloon_fuzzer", "sound_and_wide_text",
       system::EncodeBalloonRequest(BalloonRequest{"\xE3\x81\x8A\xE7\x9F\xA5\xE3\x82\x89\xE3\x81\x9B", "\xF0\x9F\x9B\xA1 ready",
                                                   "/home/player/sounds/horn.wav", 7}));
  Seed("system", "balloon_fuzzer", "cut_at_field", system::EncodeBalloonRequest(BalloonRequest{std::string(80, 'x'), "", "", 0}));
}

void Frames() {
  using platform::Frame;
  const std::string balloon = system::EncodeBalloonRequest({"Varnholt", "Ready", "", 1});
  Seed("platform", "frame_fuzzer", "one_frame", platform::EncodeFrame(Frame{2525, 1, -1, ""}));
  // Two whole frames, the second carrying an encoded balloon request, then only the first 10 bytes
  // of a third, so the stream ends in an incomplete tail where frame_fuzzer stops.
  Seed("platform", "frame_fuzzer", "frames_with_payload",
       platform::EncodeFrame(Frame{2526, 0, 42, "abc"}) + platform::EncodeFrame(Frame{74, 0, 0, balloon}) +
           platform::EncodeFrame(Frame{2532, 9, 9, ""}).substr(0, 10));
}

void Languages() {
  // 1500 bytes of each language file; the cut may end inside a line.
  Seed("kit", "language_fuzzer", "en", Resource("lang/en.ini", 1500));
  Seed("kit", "language_fuzzer", "ja", Resource("lang/ja.ini", 1500));
  Seed("kit", "language_fuzzer", "ar", Resource("lang/ar.ini", 1500));
}

void Skins() {
  // skin_fuzzer writes its third part at public/b.xml, so the dialog's include of caption.xml is
  // redirected there while caption.xml's text fills that part.
  std::string dialog = Resource("themes/default/msgbox/skin.xml");
  const std::string from = "../public/caption.xml", to = "../public/b.xml";
  dialog.replace(dialog.find(from), from.size(), to);
  const std::string caption = Resource("themes/default/public/caption.xml");
  // Cut back to the last newline to drop the partial line the 1800-byte limit left, then closed
  // with the "wide" class the second seed's VBox uses.
  std::string global = Resource("themes/default/global.xml", 1800);
  global = global.substr(0, global.rfind('\n')) + "\n  <Class name=\"wide\" width=\"200\" height=\"50\"/>\n</Global>\n";
  // Only three parts, so skin_fuzzer falls back to its default global.xml for the fourth.
  Seed("kit", "skin_fuzzer", "dialog_with_include", dialog + '\0' + Resource("themes/default/main/tab_page.xml") + '\0' + caption);
  Seed("kit", "skin_fuzzer", "page_with_global",
       "<Window size=\"300,200\"><VBox class=\"wide\"><Include source=\"a.xml\"/></VBox></Window>" + std::string(1, '\0') +
           Resource("themes/default/main/tab_asset_download.xml") + '\0' + caption + '\0' + global);
}

void Archives() {
  const std::string path = fuzz::ScratchPath("pack.zip");
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  // The global.xml entry name is the one resource_archive_fuzzer always reads, so that read finds
  // an entry.
  const std::pair<std::string, std::string> entries[] = {
      {"resources/lang/en.ini", Resource("lang/en.ini", 300)},
      {"resources/themes/default/global.xml", Resource("themes/default/global.xml", 400)}};
  // After the first entry the method turns to Z_DEFLATED, so the second entry is compressed at
  // level 6 while the first stays stored.
  int method = 0;  // the pack's own entries are stored; a deflated one reaches inflate
  for (const auto& [name, content] : entries) {
    zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, method, 6);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
    method = Z_DEFLATED;
  }
  zipClose(zip, nullptr);
  std::string bytes;
  ReadWholeFile(path, &bytes);
  Seed("kit", "resource_archive_fuzzer", "pack", bytes);
}

// Two whole channel configs, not cut, as common_config.json inputs.
void CommonConfigs() {
  Seed("kit", "common_config_fuzzer", "channel_jp", Resource("themes/default/common_config_CHANNEL_JP.json"));
  Seed("kit", "common_config_fuzzer", "channel_vn", Resource("themes/default/common_config_CHANNEL_VN.json"));
}

}  // namespace

// Takes exactly the source folder and exits with 2 otherwise; a resource that cannot be read stops
// the run part way, after the seeds of the earlier calls are already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <source folder>\n");
    return 2;
  }
  source = argv[1];
  VersionMaps();
  GateAnswers();
  ReleaseRecords();
  ApplyLists();
  ResumeRecords();
  UpdateLists();
  Balloons();
  Frames();
  Languages();
  Skins();
  Archives();
  CommonConfigs();
  return 0;
}
