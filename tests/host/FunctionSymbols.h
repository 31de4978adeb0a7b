#pragma once

// The functions of a loaded library or program by name and address, read from its own symbol
// table (the full one, which names the functions a plugin keeps hidden; the dynamic one when the
// file is stripped), for telling where in it code runs. Everything here allocates: use it before
// or after the part that is watched, never inside an allocation.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class FunctionSymbols
{
public:
    struct Function
    {
        std::string name; // demangled
        uintptr_t start;  // in the running process
        uintptr_t size;
    };

    // The functions of the loaded object whose file name starts with pathPrefix; none when no
    // such object is loaded or its file does not read.
    static FunctionSymbols ofLoadedObject (const std::string& pathPrefix)
    {
        struct Search
        {
            const std::string& prefix;
            std::string path;
            uintptr_t base = 0;
        } search { pathPrefix, {}, 0 };

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                         {
                             auto& s = *static_cast<Search*> (data);

                             if (info->dlpi_name == nullptr || std::strncmp (info->dlpi_name, s.prefix.c_str(), s.prefix.size()) != 0)
                                 return 0;

                             s.path = info->dlpi_name;
                             s.base = info->dlpi_addr;
                             return 1; },
                         &search);

        return search.path.empty() ? FunctionSymbols() : FunctionSymbols (search.path, search.base);
    }

    // The functions of the object that holds this address.
    static FunctionSymbols ofObjectHolding (const void* address)
    {
        Dl_info info {};
        link_map* object = nullptr;

        if (dladdr1 (address, &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
            return {};

        // The main program's link map has an empty name; its file is /proc/self/exe.
        const std::string path = object->l_name != nullptr && *object->l_name != 0 ? object->l_name : "/proc/self/exe";
        return FunctionSymbols (path, object->l_addr, info.dli_fname != nullptr ? info.dli_fname : path);
    }

    const Function* find (const std::string& name) const
    {
        for (const auto& f : functions)
            if (f.name == name)
                return &f;

        return nullptr;
    }

    const Function* holding (uintptr_t address) const
    {
        for (const auto& f : functions)
            if (address >= f.start && address < f.start + f.size)
                return &f;

        return nullptr;
    }

    // "file: function+0xoffset", or "file+0xoffset" where no function is known.
    std::string describe (uintptr_t address) const
    {
        char offset[32];
        const auto* f = holding (address);
        std::snprintf (offset, sizeof (offset), "+0x%lx", (unsigned long) (address - (f != nullptr ? f->start : base)));
        return fileName + (f != nullptr ? ": " + f->name : std::string()) + offset;
    }

private:
    FunctionSymbols() = default;

    FunctionSymbols (const std::string& path, uintptr_t loadBase, const std::string& shownName = {})
        : base (loadBase), fileName (shownName.empty() ? path : shownName)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
            return;

        const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes.data());

        if (header->e_shoff + (uint64_t) header->e_shnum * sizeof (Elf64_Shdr) > bytes.size())
            return;

        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header->e_shoff);

        for (const Elf64_Word wanted : { SHT_SYMTAB, SHT_DYNSYM })
        {
            for (int i = 0; i < header->e_shnum && functions.empty(); ++i)
                if (sections[i].sh_type == wanted && sections[i].sh_link < header->e_shnum)
                    read (bytes, sections[i], sections[sections[i].sh_link]);

            if (! functions.empty())
                break;
        }
    }

    void read (const std::vector<char>& bytes, const Elf64_Shdr& table, const Elf64_Shdr& names)
    {
        if (table.sh_offset + table.sh_size > bytes.size() || names.sh_offset + names.sh_size > bytes.size())
            return;

        const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes.data() + table.sh_offset);
        const auto count = table.sh_size / sizeof (Elf64_Sym);

        for (size_t i = 0; i < count; ++i)
        {
            const auto& s = symbols[i];

            if (ELF64_ST_TYPE (s.st_info) != STT_FUNC || s.st_value == 0 || s.st_size == 0 || s.st_name >= names.sh_size)
                continue;

            const char* mangled = bytes.data() + names.sh_offset + s.st_name;
            int status = 0;
            const std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), &std::free);
            functions.push_back ({ status == 0 ? demangled.get() : mangled, base + s.st_value, s.st_size });
        }
    }

    uintptr_t base = 0;
    std::string fileName;
    std::vector<Function> functions;
};
