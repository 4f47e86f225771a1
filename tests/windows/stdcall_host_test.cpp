// The 32-bit VelkDecompose.dll as a Visual Basic 6 or Delphi program uses
// it: every export looked up with GetProcAddress and called through a
// pointer type declared standard call, with the stack pointer compared
// before and after each call. An export that removed too few or too many
// bytes of arguments would leave it moved.
//
// The executable also runs beside the stand-ins built with the C
// convention (see CMakeLists.txt): --reader=cdecl or --reader=stdcall says
// which reader it was started with, and the reader's own convention is
// checked first, so that a pass cannot come from the wrong stand-in.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "VelkDecompose.h"
#include "moxsim.h"
#include "text_block_builder.hpp"

namespace {

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;

// The reader's convention, from the command line.
bool gReaderIsCdecl = false;

// The pointer types a host declares, spelt out as it would without our
// header's macro.
using PortFlag = StatusCode(__stdcall *)(std::int32_t port, std::int32_t flag);
using GetBaud = StatusCode(__stdcall *)(std::int32_t port, std::uint32_t *baud, std::int32_t flag);
using SetBaud = StatusCode(__stdcall *)(std::int32_t port, std::uint32_t currentBaud,
                                        std::uint32_t newBaud, std::int32_t flag);
using SamId = StatusCode(__stdcall *)(std::int32_t port, char *samId, std::int32_t flag);
using CardInfo = StatusCode(__stdcall *)(std::int32_t port, std::uint8_t *info, std::int32_t flag);
using FindCard = StatusCode(__stdcall *)(std::int32_t port);
using ReadCard = StatusCode(__stdcall *)(std::int32_t port, CardRecord *record,
                                         std::uint8_t *photoBmp, std::int32_t *photoBmpLen,
                                         std::uint8_t *fingerprint, std::uint32_t *fingerprintLen,
                                         std::int32_t mode);
using Decode = StatusCode(__stdcall *)(const std::uint8_t *text, CardRecord *record);

struct Measured {
    StatusCode status;
    std::intptr_t stackMoved; // stack pointer after the call minus before, in bytes
};

// The call sits between two reads of the stack pointer. The compiler has
// made the call for a standard-call callee, so the pointer is back where
// it was only if the callee removed exactly its arguments. A frame pointer
// (CMakeLists.txt) brings the stack back for the return even when not.
template <typename Function, typename... Args>
[[gnu::noinline]] Measured call_measuring_stack(FARPROC address, Args... args)
{
    const auto function = reinterpret_cast<Function>(reinterpret_cast<void *>(address));
    std::uintptr_t before = 0;
    std::uintptr_t after = 0;
    __asm__ volatile("movl %%esp, %0" : "=r"(before));
    const StatusCode status = function(args...);
    __asm__ volatile("movl %%esp, %0" : "=r"(after));
    return {status, static_cast<std::intptr_t>(after - before)};
}

FARPROC export_of(const wchar_t *library, const char *name)
{
    const HMODULE module = GetModuleHandleW(library);
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

// How far the reader's state must be before a call.
enum class Prepare { nothing, portOpen, cardFound, cardSelected };

struct Buffers {
    CardRecord record{};
    std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> bitmap{};
    std::int32_t bitmapLen = 0;
    std::array<std::uint8_t, VELK_FINGERPRINT_SIZE> fingerprint{};
    std::uint32_t fingerprintLen = 0;
    std::array<std::uint8_t, VELK_CARD_INFO_SIZE> info{};
    std::array<char, VELK_SAM_ID_SIZE> samId{};
    std::uint32_t baud = 0;
    velk::support::TextBlockBuilder text{VELK_KIND_RESIDENT_ID};
};

struct ExportCase {
    const char *name;
    Prepare prepare;
    StatusCode expected;
    Measured (*call)(FARPROC address, Buffers &buffers);
};

const ExportCase kExports[] = {
    {"VELK_OpenPort", Prepare::nothing, VELK_OK,
     [](FARPROC f, Buffers &) { return call_measuring_stack<PortFlag>(f, kPort, 0); }},
    {"VELK_ClosePort", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &) { return call_measuring_stack<PortFlag>(f, kPort, 0); }},
    {"VELK_GetCOMBaud", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &b) { return call_measuring_stack<GetBaud>(f, kPort, &b.baud, 0); }},
    {"VELK_SetCOMBaud", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &) {
         return call_measuring_stack<SetBaud>(f, kPort, MOXSIM_DEFAULT_BAUD, 9600u, 0);
     }},
    {"VELK_ResetSAM", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &) { return call_measuring_stack<PortFlag>(f, kPort, 0); }},
    {"VELK_GetSAMStatus", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &) { return call_measuring_stack<PortFlag>(f, kPort, 0); }},
    {"VELK_GetSAMIDToStr", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &b) {
         return call_measuring_stack<SamId>(f, kPort, b.samId.data(), 0);
     }},
    {"VELK_StartFindIDCard", Prepare::portOpen, VELK_CARD_FOUND,
     [](FARPROC f, Buffers &b) {
         return call_measuring_stack<CardInfo>(f, kPort, b.info.data(), 0);
     }},
    {"VELK_SelectIDCard", Prepare::cardFound, VELK_OK,
     [](FARPROC f, Buffers &b) {
         return call_measuring_stack<CardInfo>(f, kPort, b.info.data(), 0);
     }},
    {"VELK_FindIDCard", Prepare::portOpen, VELK_OK,
     [](FARPROC f, Buffers &) { return call_measuring_stack<FindCard>(f, kPort); }},
    {"VELK_ReadIDCard", Prepare::cardSelected, VELK_OK,
     [](FARPROC f, Buffers &b) {
         return call_measuring_stack<ReadCard>(f, kPort, &b.record, b.bitmap.data(), &b.bitmapLen,
                                               b.fingerprint.data(), &b.fingerprintLen, 1);
     }},
    {"cardInfoDecode", Prepare::nothing, VELK_OK,
     [](FARPROC f, Buffers &b) {
         b.text.set("name", "张伟").set("gender", "1").set("nation", "01");
         return call_measuring_stack<Decode>(f, b.text.data(), &b.record);
     }},
};

class StandardCallHost : public testing::TestWithParam<ExportCase> {
protected:
    void SetUp() override
    {
        library_ = LoadLibraryW(L"VelkDecompose.dll");
        ASSERT_NE(library_, nullptr) << "VelkDecompose.dll not beside the host";
        moxsim_reset();
        prepare(GetParam().prepare);
    }

    void TearDown() override
    {
        moxsim_reset();
        if (library_ != nullptr)
            FreeLibrary(library_);
    }

    // Through the exports as well, the way the host would get there.
    void prepare(Prepare level)
    {
        std::array<std::uint8_t, VELK_CARD_INFO_SIZE> info{};
        if (level >= Prepare::portOpen) {
            ASSERT_EQ(as<PortFlag>("VELK_OpenPort")(kPort, 0), VELK_OK);
        }
        if (level >= Prepare::cardFound) {
            ASSERT_EQ(as<CardInfo>("VELK_StartFindIDCard")(kPort, info.data(), 0), VELK_CARD_FOUND);
        }
        if (level >= Prepare::cardSelected) {
            ASSERT_EQ(as<CardInfo>("VELK_SelectIDCard")(kPort, info.data(), 0), VELK_OK);
        }
    }

    template <typename Function> Function as(const char *name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(library_, name)));
    }

    HMODULE library_ = nullptr;
};

TEST_P(StandardCallHost, LeavesTheStackPointerWhereItWas)
{
    const ExportCase &export_ = GetParam();
    const FARPROC address = GetProcAddress(library_, export_.name);
    ASSERT_NE(address, nullptr) << export_.name << " is not exported under its plain name";

    Buffers buffers;
    const Measured measured = export_.call(address, buffers);
    EXPECT_EQ(measured.stackMoved, 0) << export_.name;
    EXPECT_EQ(measured.status, export_.expected) << export_.name;
}

INSTANTIATE_TEST_SUITE_P(Exports, StandardCallHost, testing::ValuesIn(kExports),
                         [](const testing::TestParamInfo<ExportCase> &info) {
                             return std::string(info.param.name);
                         });

// What the reads above hand back, so that a call that kept the stack but
// lost its arguments on the way would not pass.
TEST(StandardCallHostRead, GetsTheCardAndItsPhoto)
{
    const HMODULE library = LoadLibraryW(L"VelkDecompose.dll");
    ASSERT_NE(library, nullptr);
    moxsim_reset();
    const auto proc = [library](const char *name) { return GetProcAddress(library, name); };
    ASSERT_EQ(call_measuring_stack<PortFlag>(proc("VELK_OpenPort"), kPort, 0).status, VELK_OK);
    ASSERT_EQ(call_measuring_stack<FindCard>(proc("VELK_FindIDCard"), kPort).status, VELK_OK);

    Buffers b;
    b.bitmapLen = -1;
    const Measured read =
        call_measuring_stack<ReadCard>(proc("VELK_ReadIDCard"), kPort, &b.record, b.bitmap.data(),
                                       &b.bitmapLen, nullptr, nullptr, 0);
    EXPECT_EQ(read.status, VELK_OK);
    EXPECT_EQ(read.stackMoved, 0);
    EXPECT_EQ(b.bitmapLen, VELK_PHOTO_BMP_SIZE);
    EXPECT_EQ(b.bitmap[0], 'B');
    EXPECT_EQ(b.bitmap[1], 'M');
    EXPECT_EQ(b.record.cardKind, VELK_KIND_RESIDENT_ID);
    EXPECT_NE(b.record.residentId.name[0], 0);
    EXPECT_EQ(call_measuring_stack<PortFlag>(proc("VELK_ClosePort"), kPort, 0).status, VELK_OK);
    moxsim_reset();
    FreeLibrary(library);
}

// The reader this run was started with, called the way VelkDecompose.dll
// declares it (standard call): its stack pointer stays put only if it was
// built that way, and moves by the 8 bytes of arguments left behind if it
// was built with the C convention. This also shows that the measurement
// sees a wrong convention.
TEST(StandardCallHostReader, IsBuiltWithTheConventionOfThisRun)
{
    moxsim_reset();
    const FARPROC samStatus = export_of(L"moxapi.dll", "MOX_GetSAMStatus");
    ASSERT_NE(samStatus, nullptr);
    const Measured measured = call_measuring_stack<PortFlag>(samStatus, kPort, 0);
    EXPECT_EQ(measured.status, MOXSIM_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(measured.stackMoved, gReaderIsCdecl ? -8 : 0)
        << "the reader beside the host is not the one this run expects";
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--reader=cdecl")
            gReaderIsCdecl = true;
        else if (argument != "--reader=stdcall") {
            std::fprintf(stderr, "usage: %s [--reader=stdcall|cdecl]\n", argv[0]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
