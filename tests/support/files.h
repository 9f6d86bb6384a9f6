// Files for the programs that tests run as peers.

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace VYR::test {

std::string readFile(const std::filesystem::path& path);

/// A new private folder, which is removed together with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }

    /// Writes a file into the folder and gives its path.
    std::string write(const std::string& name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

} // namespace VYR::test
