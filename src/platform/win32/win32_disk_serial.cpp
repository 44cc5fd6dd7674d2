// Win32 machine: the first hard disk's serial number from its ATA
// identification data, by the first route that works: the drive's own
// I/O control, the SCSI miniport, then a query that needs no rights.
#include "platform/win32/ata_identify.h"
#include "platform/win32/win32_machine.h"
// After windows.h; ntddscsi.h relies on winioctl.h.
#include <winioctl.h>
// (kept apart so the order stays)
#include <ntddscsi.h>

#include <cstring>
#include <vector>

namespace vq {

using win32::Handle;

namespace {

constexpr DWORD kMiniportIdentify = 0x1B0501;  // FILE_DEVICE_SCSI, function 0x501
// Word 10 times two bytes a word; the ten words make the 20 bytes below.
constexpr std::size_t kSerialOffset = 20;      // words 10-19 of the identification data
constexpr std::size_t kSerialLength = 20;

std::optional<std::string> Trimmed(const std::string& text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // blank.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  if (begin == end) return std::nullopt;
  return text.substr(begin, end - begin);
}

// Fills the same identify request for both ATA routes. Callers pass a zeroed structure, so the
// registers not set here stay 0.
void SetIdentifyCommand(SENDCMDINPARAMS& in) {
  in.cBufferSize = IDENTIFY_BUFFER_SIZE;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  in.irDriveRegs.bDriveHeadReg = 0xA0;  // master drive
  in.irDriveRegs.bCommandReg = ID_CMD;
  in.bDriveNumber = 0;
}

Handle OpenDevice(const wchar_t* name, DWORD access) {
  return Handle(
      CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Needs read and write access to the drive, which an ordinary user usually lacks; failing to open
// it just hands over to the next route.
std::optional<std::string> ByDriveControl() {
  const Handle drive = OpenDevice(L"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE);
  if (!drive.Valid()) return std::nullopt;
  SENDCMDINPARAMS in{};
  SetIdentifyCommand(in);
  std::vector<BYTE> out(sizeof(SENDCMDOUTPARAMS) + IDENTIFY_BUFFER_SIZE);
  DWORD got = 0;
  // Both parameter structures end in a one-byte bBuffer that stands for the data, hence each "-
  // 1". A reply shorter than the full 512 bytes is accepted once it reaches the end of the serial,
  // byte 40 of the identification data.
  if (!DeviceIoControl(drive.Get(), SMART_RCV_DRIVE_DATA, &in, sizeof in - 1, out.data(),
                       static_cast<DWORD>(out.size()), &got, nullptr) ||
      got < sizeof(SENDCMDOUTPARAMS) - 1 + kSerialOffset + kSerialLength)
    return std::nullopt;
  return win32::AtaSerialNumber(reinterpret_cast<SENDCMDOUTPARAMS*>(out.data())->bBuffer);
}

// One buffer serves both directions: an SRB_IO_CONTROL header, then the command, which the reply
// overwrites in place. It is therefore sized for the larger reply, while the input length passed
// covers only header and command.
std::optional<std::string> ByScsiMiniport() {
  const Handle port = OpenDevice(L"\\\\.\\Scsi0:", GENERIC_READ | GENERIC_WRITE);
  if (!port.Valid()) return std::nullopt;
  const std::size_t payload = sizeof(SENDCMDOUTPARAMS) + IDENTIFY_BUFFER_SIZE;
  std::vector<BYTE> buffer(sizeof(SRB_IO_CONTROL) + payload);
  auto* srb = reinterpret_cast<SRB_IO_CONTROL*>(buffer.data());
  srb->HeaderLength = sizeof(SRB_IO_CONTROL);
  srb->Timeout = 10;
  // Counts the bytes after the header, not the header itself.
  srb->Length = static_cast<ULONG>(payload);
  srb->ControlCode = kMiniportIdentify;
  // Signature is a fixed field of eight bytes with no room for a terminator, so a string copy
  // would write past it.
  std::memcpy(srb->Signature, "SCSIDISK", 8);
  SetIdentifyCommand(*reinterpret_cast<SENDCMDINPARAMS*>(buffer.data() + sizeof(SRB_IO_CONTROL)));
  DWORD got = 0;
  if (!DeviceIoControl(port.Get(), IOCTL_SCSI_MINIPORT, buffer.data(),
                       static_cast<DWORD>(sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDINPARAMS) - 1),
                       buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ||
      got < sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDOUTPARAMS) - 1 + kSerialOffset + kSerialLength)
    return std::nullopt;
  const auto* out = reinterpret_cast<SENDCMDOUTPARAMS*>(buffer.data() + sizeof(SRB_IO_CONTROL));
  return win32::AtaSerialNumber(out->bBuffer);
}

// The storage stack's own copy of the serial; opening with no access rights
// is allowed to every user.
std::optional<std::string> ByStorageQuery() {
  const Handle drive = OpenDevice(L"\\\\.\\PhysicalDrive0", 0);
  if (!drive.Valid()) return std::nullopt;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<BYTE> out(4096);
  DWORD got = 0;
  // The reply is a descriptor followed by its strings, which it locates by byte offsets from its
  // own start. Less than a whole descriptor means SerialNumberOffset can't be read.
  if (!DeviceIoControl(drive.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out.data(),
                       static_cast<DWORD>(out.size()), &got, nullptr) ||
      got < sizeof(STORAGE_DEVICE_DESCRIPTOR))
    return std::nullopt;
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
  const DWORD offset = descriptor->SerialNumberOffset;
  // Offset 0 means the device reports no serial; one at or past got would point outside the
  // returned bytes.
  if (offset == 0 || offset >= got) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(out.data() + offset);
  // The search for the terminator stops at the end of the reply: with got 100 and offset 90, at
  // most 10 characters are read. The text is taken in the order given, without the byte swap of
  // the ATA routes.
  return Trimmed(std::string(text, strnlen(text, got - offset)));
}

}  // namespace

namespace win32 {

// Reads bytes 20 to 39, so the caller must have checked that at least 40 are there. Each pair is
// swapped because the first character sits in the high byte, which comes second in memory: bytes
// "BA" "DC" give "ABCD".
std::optional<std::string> AtaSerialNumber(const unsigned char* identify) {
  std::string text(kSerialLength, ' ');
  for (std::size_t i = 0; i < kSerialLength; i += 2) {
    text[i] = static_cast<char>(identify[kSerialOffset + i + 1]);
    text[i + 1] = static_cast<char>(identify[kSerialOffset + i]);
  }
  return Trimmed(text);
}

}  // namespace win32

// A route that answers with only blanks yields std::nullopt as well, so it falls through like one
// that failed. The query without access rights comes last, and its result is final, empty or not.
std::optional<std::string> Win32Machine::DiskSerial() const {
  if (auto serial = ByDriveControl()) return serial;
  if (auto serial = ByScsiMiniport()) return serial;
  return ByStorageQuery();
}

}  // namespace vq
