// TKwConn::UploadFile: a firmware image or a PTZ definition file sent over the command
// connection as a start request, data blocks of at most 8192 bytes and an end packet.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "fama/kw_conn.h"
#include "fama/records/versions.h"
#include "fama/upload_packet.h"

namespace kw::fama {
namespace {

constexpr std::size_t kMaxLocalName = UploadLayout::kLocalNameSize - 1;
constexpr std::string_view kFirmwarePath = "/img.bin";

// Where the device stores the file; nothing when the firmware takes no such file.
std::optional<std::string> RemotePath(int kind, const std::string& fileName,
                                      std::span<const uint8_t> devInfo) {
  if (kind == kUploadKindFirmware) return std::string(kFirmwarePath);
  const std::string name = std::filesystem::path(fileName).filename().string();
  return rec::UploadDestination(rec::SoftwareVersion(devInfo), name);
}

}  // namespace

bool TKwConn::UploadFile(const std::string& fileName, int kind, const UploadProgress& progress) {
  if (!loggedIn_ || !Allowed(ConnOp::UploadFile) || fileName.empty() ||
      fileName.size() > kMaxLocalName)
    return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return false;
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  // The size travels as a 32-bit word.
  if (ec || size > std::numeric_limits<uint32_t>::max()) return false;

  std::array<uint8_t, rec::Info(rec::RecordId::DevInfo).size> devInfo{};
  image_.Read(rec::ImageOffset(rec::RecordId::DevInfo), devInfo);
  const std::optional<std::string> remote = RemotePath(kind, fileName, devInfo);
  if (!remote) return false;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;

  std::optional<CmdPacket> start = BuildUploadStart(session_, static_cast<uint32_t>(kind),
                                                    static_cast<uint32_t>(size), fileName, *remote);
  CmdPacket reply;
  if (!start || !Exchange(*start, reply) || reply.Result() != UploadLayout::kGoOn) return false;

  // The receive thread runs again from here on; the blocks go out beside it.
  uint64_t sent = 0;
  bool blocksOk = true;
  std::array<uint8_t, UploadLayout::kMaxBlock> chunk{};
  while (sent < size) {
    const auto want =
        static_cast<std::streamsize>(std::min<uint64_t>(UploadLayout::kMaxBlock, size - sent));
    file.read(reinterpret_cast<char*>(chunk.data()), want);
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) break;
    if (!SendRaw(BuildUploadBlock(std::span(chunk).first(got)))) {
      blocksOk = false;
      break;
    }
    sent += got;
    if (progress) progress(sent, size);
  }

  // The end packet goes out in every case, so the device closes the transfer.
  reply.PutU32(CmdPacketLayout::kCommand, UploadLayout::kEnd);
  const bool ended = SendRaw(reply.Bytes());
  // A block that did not go out, or a file that shrank under us, is a failed upload
  // even when the end packet was sent.
  return ended && blocksOk && sent == size;
}

}  // namespace kw::fama
