// The library exports exactly the C interface's functions under its three prefixes.

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kPrefixes[] = {"VYRqel", "VYRNewQEL", "VYRFreeQEL"};

bool sHasPrefix(const std::string& name)
{
    return std::ranges::any_of(kPrefixes,
                               [&](const char* prefix) { return name.starts_with(prefix); });
}

std::vector<char> sBytesOf(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

template <class T>
const T& sAt(const std::vector<char>& bytes, size_t offset)
{
    EXPECT_LE(offset + sizeof(T), bytes.size());
    return *reinterpret_cast<const T*>(bytes.data() + offset);
}

/// The functions that a 64-bit shared object defines in its dynamic symbol table.
std::set<std::string> sExportedFunctions(const char* path)
{
    const std::vector<char> bytes = sBytesOf(path);
    const auto& header = sAt<Elf64_Ehdr>(bytes, 0);
    std::set<std::string> names;
    for (size_t index = 0; index < header.e_shnum; ++index) {
        const auto& section = sAt<Elf64_Shdr>(bytes, header.e_shoff + index * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM)
            continue;
        const auto& strings =
            sAt<Elf64_Shdr>(bytes, header.e_shoff + section.sh_link * header.e_shentsize);
        for (size_t at = 0; at < section.sh_size; at += sizeof(Elf64_Sym)) {
            const auto& symbol = sAt<Elf64_Sym>(bytes, section.sh_offset + at);
            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC)
                names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

std::set<std::string> sNamesIn(const std::string& path)
{
    std::ifstream list(path);
    std::set<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            names.insert(line);
    return names;
}

} // namespace

TEST(CExports, AreTheListedFunctionsUnderTheThreePrefixes)
{
    const std::set<std::string> listed = sNamesIn(VYR_CAPI_FOLDER "/symbols.txt");
    ASSERT_EQ(listed.size(), 477u);
    std::set<std::string> exported;
    std::ranges::copy_if(sExportedFunctions(VYR_QEL_LIBRARY),
                         std::inserter(exported, exported.end()), sHasPrefix);
    std::vector<std::string> unlisted;
    std::ranges::set_difference(exported, listed, std::back_inserter(unlisted));
    EXPECT_EQ(unlisted, std::vector<std::string>{});
    std::vector<std::string> missing;
    std::ranges::set_difference(listed, exported, std::back_inserter(missing));
    EXPECT_EQ(missing, std::vector<std::string>{});
}
