// The module as the host reaches it: the two exports, the class factories, the live-object
// count that decides unloading, and the binding of the older framework's root.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "module_host.h"
#include "platform/loader.h"

namespace {

// Every test talks to a private copy of the module through its raw class and interface ids: a
// request for a class gives a factory, the factory makes an object, and releases are followed by a
// look at canUnloadModule. That export answers 1 while a factory or object is alive and 0 when
// none is, so a test that ends on 0 has also proved that nothing leaked. Failed calls are checked
// for their exact code and for what they do to the caller's out pointer. The fixture's locator
// supplies the services, and two tests remove one to provoke a failure.
constexpr std::uint32_t kFacadeClass = 0xf1d5a3fbu;
constexpr std::uint32_t kProviderClass = 0x12cbdfc2u;
constexpr std::uint32_t kAdapterClass = 0x6aa505dcu;
constexpr std::uint32_t kImporterClass = 0x18ec03b1u;
constexpr std::uint32_t kExporterClass = 0x7aa5a597u;
constexpr std::uint32_t kObjectFactoryIid = 0x80077a33u;
constexpr std::uint32_t kProviderIid = 0x624df1b6u;
constexpr std::uint32_t kFacadeIid = 0x77ed233du;

using ModuleEntryTest = e2e::ModuleHostTest;

#if defined(_WIN32)
// Every name in the module file's export directory, read from the file's own headers.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
    // Works on the bytes as they lie in the file, not on a loaded image, so every relative address
    // has to go through the section table before it can be read. The path is PE header, optional
    // header, export directory, name table, then the names. Exports that have only an ordinal do
    // not show up here.
    std::set<std::string> names;
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        // A read past the end gives 0 instead of touching memory outside the string, so a short or
        // missing file ends in failed expectations and an empty set. The casts to an unsigned byte
        // keep values from 0x80 up from being sign-extended.
        return at + 2 <= image.size() ? static_cast<std::uint8_t>(image[at]) | static_cast<std::uint8_t>(image[at + 1]) << 8 : 0;
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
    // The DOS header holds the offset of the PE signature at 0x3c. The signature takes 4 bytes and
    // the COFF header 20, which is why the optional header starts at pe + 24.
    const std::uint32_t pe = u32(0x3c);
    EXPECT_EQ(u32(pe), 0x4550u) << "no PE signature";  // "PE\0\0"
    const std::uint32_t sections = u16(pe + 6);
    const std::uint32_t optionalSize = u16(pe + 20);
    const std::size_t optional = pe + 24;
    EXPECT_EQ(u16(optional), 0x20bu) << "not a 64-bit image";
    // In a 64-bit image the data directories start 112 bytes into the optional header, and the
    // export directory is the first. A 32-bit image has them at 96, so this offset holds only
    // together with the check of 0x20b above.
    const std::uint32_t exportRva = u32(optional + 112);
    const std::size_t sectionTable = optional + optionalSize;
    // A relative address as an offset in the file, through the section that holds it.
    const auto offset = [&](std::uint32_t rva) -> std::size_t {
        for (std::uint32_t i = 0; i < sections; ++i) {
            const std::size_t s = sectionTable + 40u * i;
            // Each section header is 40 bytes: the address in memory is at 12, the size in the
            // file at 16 and the offset in the file at 20. With va 0x2000 and raw 0x1800, the
            // relative address 0x2010 becomes offset 0x1810.
            const std::uint32_t va = u32(s + 12), size = u32(s + 16), raw = u32(s + 20);
            if (rva >= va && rva < va + size) return raw + (rva - va);
        }
        // The file size stands for "in no section": reads there give 0, and the name loop skips
        // such an offset.
        return image.size();
    };
    if (exportRva == 0) return names;
    const std::size_t directory = offset(exportRva);
    // Offset 24 of the export directory is the number of names and offset 32 the address of the
    // table of 4-byte name addresses.
    const std::uint32_t count = u32(directory + 24);
    const std::size_t nameTable = offset(u32(directory + 32));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = offset(u32(nameTable + 4u * i));
        if (at < image.size()) names.insert(std::string(image.c_str() + at));
    }
    return names;
}
#else
// Every symbol that the module file defines for the dynamic linker.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
    std::set<std::string> symbols;
    // nm lists only the dynamic symbols that the file itself defines, so what it imports does not
    // count. The quotes keep a path with spaces in one argument.
    const std::string command = std::string("nm -D --defined-only '") + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line counts only when it has all three fields: address, kind and name.
        if (fields >> address >> kind >> name) symbols.insert(name);
    }
    // A failing nm, or a shell that cannot find it, gives a non-zero status and fails the test
    // with the command shown.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return symbols;
}
#endif

TEST(ModuleExportsTest, TheModuleDefinesExactlyItsTwoEntryPoints) {
    // The sets must be equal, so an additional export fails the test just as a missing one does.
    EXPECT_EQ(DefinedDynamicSymbols(e2e::ModulePath()),
              (std::set<std::string>{"zulCanUnloadModule", "zulGetObjectFactory"}));
}

TEST_F(ModuleEntryTest, TheServedClassesGiveFactoriesAnsweringTheirTwoIds) {
    EXPECT_EQ(module.canUnloadModule(), 0u);
    for (std::uint32_t clsid : {kFacadeClass, kProviderClass}) {
        SCOPED_TRACE(clsid);
        zul::IObjectFactory* factory = Factory(clsid);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(module.canUnloadModule(), 1u);
        for (std::uint32_t iid : {0u, kObjectFactoryIid}) {
            void* same = nullptr;
            // Both ids must give the same pointer, and each successful query adds a reference: the
            // count goes from 1 to 2, and the Release below returns the 1 that is left.
            ASSERT_EQ(factory->QueryInterface(iid, &same), 0u);
            EXPECT_EQ(same, static_cast<void*>(factory));
            EXPECT_EQ(factory->Release(), 1u);  // the query's reference
        }
        // The pointer holds its own address, a value that is neither null nor an object, so any
        // write by the failing query would show.
        void* untouched = &untouched;
        EXPECT_EQ(factory->QueryInterface(kFacadeIid + 1, &untouched), 0x80000001u);
        EXPECT_EQ(untouched, &untouched);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(module.canUnloadModule(), 0u);
    }
}

TEST_F(ModuleEntryTest, AnUnknownClassHasNoFactory) {
    for (std::uint32_t clsid : {0u, 0xdeadbeefu}) {
        SCOPED_TRACE(clsid);
        // Starts out non-null, so the null afterwards proves that the module wrote it. An unknown
        // class clears the out pointer, while a failed QueryInterface leaves it alone.
        zul::IObjectFactory* factory = reinterpret_cast<zul::IObjectFactory*>(&factory);
        EXPECT_EQ(module.getObjectFactory(Locator(), clsid, &factory), 0x80000043u);
        EXPECT_EQ(factory, nullptr);
    }
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ModuleEntryTest, TheAdapterImporterAndExporterHaveFactories) {
    for (std::uint32_t clsid : {kAdapterClass, kImporterClass, kExporterClass}) {
        SCOPED_TRACE(clsid);
        zul::IObjectFactory* factory = Factory(clsid);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(module.canUnloadModule(), 1u);
        factory->Release();
    }
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ModuleEntryTest, EveryFactoryAndObjectCountsUntilItsLastRelease) {
    zul::IObjectFactory* first = Factory(kFacadeClass);
    zul::IObjectFactory* second = Factory(kFacadeClass);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each request makes a new factory, so each one has to be released on its own.
    EXPECT_NE(first, second);

    void* facade = nullptr;
    ASSERT_EQ(first->CreateInstance(Locator(), kFacadeIid, &facade), 0u);
    void* provider = nullptr;
    zul::IObjectFactory* providers = Factory(kProviderClass);
    ASSERT_NE(providers, nullptr);
    ASSERT_EQ(providers->CreateInstance(Locator(), kProviderIid, &provider), 0u);

    // Three factories and two objects are alive here. The objects must outlive the factories that
    // made them, and canUnloadModule stays 1 until the last of the five, the second factory, is
    // gone.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(providers->Release(), 0u);
    EXPECT_EQ(module.canUnloadModule(), 1u);
    static_cast<zul::IObject*>(facade)->Release();
    EXPECT_EQ(module.canUnloadModule(), 1u);
    static_cast<zul::IObject*>(provider)->Release();
    EXPECT_EQ(module.canUnloadModule(), 1u);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ModuleEntryTest, AnInterfaceTheObjectDoesNotAnswerLeavesNothingAlive) {
    for (std::uint32_t clsid : {kFacadeClass, kProviderClass}) {
        SCOPED_TRACE(clsid);
        zul::IObjectFactory* factory = Factory(clsid);
        ASSERT_NE(factory, nullptr);
        void* out = &out;
        // The object does not answer the factory's own id. An object made for this call has to be
        // destroyed again on the failure, or the count below would stay at 1.
        EXPECT_EQ(factory->CreateInstance(Locator(), kObjectFactoryIid, &out), 0x80000001u);
        EXPECT_EQ(out, &out);
        factory->Release();
        EXPECT_EQ(module.canUnloadModule(), 0u);
    }
}

TEST_F(ModuleEntryTest, TheFacadeAndTheProviderAnswerTheirIdsAndTheBaseId) {
    zul::IObjectFactory* factory = Factory(kFacadeClass);
    ASSERT_NE(factory, nullptr);
    void* facade = nullptr;
    // Id 0 is the base interface. Creation and the query hold a reference each, so the same
    // pointer is released twice.
    ASSERT_EQ(factory->CreateInstance(Locator(), 0, &facade), 0u);
    void* same = nullptr;
    ASSERT_EQ(static_cast<zul::IObject*>(facade)->QueryInterface(kFacadeIid, &same), 0u);
    EXPECT_EQ(same, facade);
    static_cast<zul::IObject*>(same)->Release();
    static_cast<zul::IObject*>(facade)->Release();
    factory->Release();

    factory = Factory(kProviderClass);
    ASSERT_NE(factory, nullptr);
    void* provider = nullptr;
    ASSERT_EQ(factory->CreateInstance(Locator(), 0, &provider), 0u);
    ASSERT_EQ(static_cast<zul::IObject*>(provider)->QueryInterface(kProviderIid, &same), 0u);
    EXPECT_EQ(same, provider);
    static_cast<zul::IObject*>(same)->Release();
    static_cast<zul::IObject*>(provider)->Release();
    factory->Release();
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ModuleEntryTest, WithoutTheRootProviderEveryIdFailsAndTheNextCallTriesAgain) {
    locator->Unregister(0xef9425bbu);
    // Class 0 has no factory, yet it gets the missing-service result and not 0x80000043: the root
    // is bound before the class is looked up. On this path the out pointer is not cleared either.
    for (std::uint32_t clsid : {kFacadeClass, kProviderClass, kAdapterClass, 0u}) {
        SCOPED_TRACE(clsid);
        zul::IObjectFactory* untouched = reinterpret_cast<zul::IObjectFactory*>(&untouched);
        EXPECT_EQ(module.getObjectFactory(Locator(), clsid, &untouched), host::ServiceLocator::kMissingServiceResult);
        EXPECT_EQ(untouched, reinterpret_cast<zul::IObjectFactory*>(&untouched));
    }
    const auto failures = Lines(300, "groot_initializer\t");
    // Four requests give four trace lines, so a failed binding is not remembered and each request
    // tries again.
    EXPECT_EQ(failures.size(), 4u);

    // A provider that fails is a failure too, with its own code.
    locator->Register<ts_zul::IGRootProvider>(services.groot.get());
    services.groot->Fail(0x80000040u);
    zul::IObjectFactory* factory = nullptr;
    // The provider's own code must come back unchanged.
    EXPECT_EQ(module.getObjectFactory(Locator(), kFacadeClass, &factory), 0x80000040u);
    services.groot->Fail(0);

    factory = Factory(kFacadeClass);
    ASSERT_NE(factory, nullptr);
    factory->Release();
    // Bound once: later requests do not ask again.
    const std::uint32_t calls = services.groot->Calls();
    Factory(kProviderClass)->Release();
    EXPECT_EQ(services.groot->Calls(), calls);
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

TEST_F(ModuleEntryTest, AFacadeThatCannotBeBuiltIsAFailureOfCreateInstance) {
    // Without the localisation service the facade cannot be made.
    locator->Unregister(0x47a5b0d6u);
    // The factory can still be had, because the missing service matters only when an instance is
    // made.
    zul::IObjectFactory* factory = Factory(kFacadeClass);
    ASSERT_NE(factory, nullptr);
    void* out = &out;
    EXPECT_EQ(factory->CreateInstance(Locator(), kFacadeIid, &out), host::ServiceLocator::kMissingServiceResult);
    EXPECT_EQ(out, &out);
    EXPECT_EQ(Lines(300, "[pex_settings_compatibility::SettingsCompatibilityFacadeFactory] ").size(), 1u);
    EXPECT_EQ(Lines(300, "ObjectClsid2Factory").size(), 1u);
    factory->Release();
    EXPECT_EQ(module.canUnloadModule(), 0u);
}

// Whether the process still maps the file.
bool Mapped(const std::string& path) {
#if defined(_WIN32)
    // The loader knows a loaded module by its path.
    const std::u16string wide(path.begin(), path.end());
    // Asking for the handle adds no reference, so the check itself does not keep the module
    // loaded.
    return platform::GetModuleHandleW(wide.c_str()) != nullptr;
#else
    // Linux lists each mapped file with its path. A file deleted while mapped is still listed,
    // with a mark after the path, so the search would find a module that stayed loaded.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos) return true;
    return false;
#endif
}

// A module that served a call on this thread (objects on the process heap, its thread-local
// state touched) is unmapped when it is unloaded: nothing in it keeps it loaded, so a host that
// loads and unloads it again and again does not pile up copies.
TEST_F(ModuleEntryTest, AModuleThatServedACallIsUnmappedWhenUnloaded) {
    std::string path;
    {
        // A second module with its own lifetime, since the fixture's module stays loaded for the
        // whole test. The block ends it, and the path is copied out first because it is needed
        // afterwards.
        e2e::LoadedModule other;
        path = other.Path().string();
        zul::IObjectFactory* factory = nullptr;
        ASSERT_EQ(other.getObjectFactory(Locator(), 0xf1d5a3fbu, &factory), 0u);
        void* facade = nullptr;
        ASSERT_EQ(factory->CreateInstance(Locator(), pex_settings_compatibility::ISettingsCompatibilityFacade::kIid,
                                          &facade),
                  0u);
        // Both releases must come before the block ends: the code they run lies in the module that
        // is about to be unloaded.
        static_cast<pex_settings_compatibility::ISettingsCompatibilityFacade*>(facade)->Release();
        factory->Release();
        EXPECT_EQ(other.canUnloadModule(), 0u);
        // Shows that the search finds the path while the module is loaded. Without this, a path
        // that never matches would let the last check pass.
        EXPECT_TRUE(Mapped(path));
    }
    EXPECT_FALSE(Mapped(path));
}

}  // namespace
