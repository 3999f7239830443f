/*
 * Makes a temporary directory, maps D: and the current directory onto it, and builds the file
 * services and then the drive query on that mapping.
 */
#include "fuzz/channels/ScratchDrive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/Expect.h"
#include "fuzz/Scratch.h"

namespace korvan::fuzz {
namespace {

host::DriveMap DriveOn(const std::string& directory) {
  return host::DriveMap(host::Environment({}, {"KORVAN_DRIVE_D=" + directory}), directory);
}

}  // namespace

ScratchDrive::ScratchDrive()
    : directory_(MakeScratchDirectory()),
      files_(DriveOn(directory_), host::DosVersion{}),
      query_(files_) {}

ScratchDrive::~ScratchDrive() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void ScratchDrive::WriteFile(std::string_view name, std::string_view bytes) const {
  // Truncation keeps a shorter input from ending in bytes of a longer one.
  std::ofstream file(directory_ + "/" + std::string(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Expect(file.good(), "the file under test can be written");
}

}  // namespace korvan::fuzz
