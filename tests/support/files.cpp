// Scratch folders under the system's temporary folder.

#include "tests/support/files.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace VYR::test {

// Reads whole files for tests and keeps scratch folders that live as long as their object.
// Reading, creating and writing throw on failure, so a test never goes on with a missing file.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the six Xs in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = std::filesystem::temp_directory_path() / "vyr-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::write(const std::string& name, std::string_view content) const
{
    std::string path = path_ / name;
    std::ofstream file(path, std::ios::binary);
    // Flushing inside the test brings out write errors that buffering would otherwise hide until
    // the file closes.
    if (!(file << content << std::flush))
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace VYR::test
