// Every status the reader can give, from every reader function a card
// read goes through: VELK_FindIDCard's search and selection and
// VELK_ReadIDCard's read in either mode.

#include <climits>
#include <string>
#include <tuple>

#include "read_fixture.hpp"

namespace velk::test {
namespace {

enum class Step { find, select, read, readWithFingerprint };

struct StepCase {
    const char *name;
    Step step;
    MoxsimFunction function;
};

const StepCase kSteps[] = {
    {"Find", Step::find, MOXSIM_START_FIND_ID_CARD},
    {"Select", Step::select, MOXSIM_SELECT_ID_CARD},
    {"Read", Step::read, MOXSIM_READ_BASE_MSG},
    {"ReadWithFingerprint", Step::readWithFingerprint, MOXSIM_READ_BASE_FP_MSG},
};

// The simulated reader's own statuses, the values the library gives
// meaning to, and the extremes.
const std::int32_t kStatuses[] = {
    MOXSIM_ERR_PORT_INVALID,
    MOXSIM_ERR_PORT_NOT_OPEN,
    MOXSIM_ERR_PORT_BUSY,
    MOXSIM_ERR_BAUD_INVALID,
    MOXSIM_ERR_NULL_BUFFER,
    MOXSIM_ERR_CARD_FILE,
    MOXSIM_ERR_NOT_SELECTED,
    MOXSIM_NO_CARD,
    MOXSIM_ERR_NOT_FOUND,
    VELK_OK,
    VELK_CARD_FOUND,
    VELK_ERR_ARGUMENT,
    VELK_ERR_GENDER,
    VELK_ERR_DECODER_MISSING,
    VELK_ERR_DECODER_FAILED,
    0,
    -1,
    INT_MAX,
    INT_MIN,
};

class ReaderFault : public CardOnReader,
                    public testing::WithParamInterface<std::tuple<StepCase, std::int32_t>> {
protected:
    // What a read returns and leaves when the reader's read answered
    // `status` without writing anything.
    void expect_read_outcome(const ReadOutput &out, StatusCode result, std::int32_t status)
    {
        EXPECT_TRUE(out.bmp_untouched());
        EXPECT_TRUE(out.fingerprint_untouched());
        if (status != VELK_OK) {
            EXPECT_EQ(result, status);
            EXPECT_TRUE(out.record_untouched());
            return;
        }
        // Success without data: the zeroed text block is a resident
        // identity card with gender code U+0000.
        EXPECT_EQ(result, VELK_ERR_GENDER);
        CardRecord expected{};
        expected.cardKind = VELK_KIND_RESIDENT_ID;
        EXPECT_EQ(bytes_of(out.record), bytes_of(expected));
    }
};

TEST_P(ReaderFault, ComesBackUnchangedAndLeavesTheBuffersAsDocumented)
{
    const auto [step, status] = GetParam();
    moxsim_force_status(step.function, status);
    const std::uint32_t selectsBefore = moxsim_call_count(MOXSIM_SELECT_ID_CARD);

    switch (step.step) {
    case Step::find:
        if (status == VELK_CARD_FOUND) {
            // The search only claims a card: the selection still decides.
            EXPECT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        } else {
            EXPECT_EQ(VELK_FindIDCard(kPort), status);
            EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), selectsBefore);
        }
        break;
    case Step::select:
        EXPECT_EQ(VELK_FindIDCard(kPort), status);
        EXPECT_EQ(moxsim_call_count(MOXSIM_SELECT_ID_CARD), selectsBefore + 1);
        break;
    case Step::read:
    case Step::readWithFingerprint: {
        ReadOutput out;
        const std::int32_t mode = step.step == Step::read ? 0 : 1;
        expect_read_outcome(out, out.read(mode), status);
        EXPECT_EQ(moxsim_call_count(step.function), 1u);
        break;
    }
    }
}

std::string status_name(std::int32_t status)
{
    return status < 0 ? "Minus" + std::to_string(-static_cast<std::int64_t>(status))
                      : std::to_string(status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReaderFault,
                         testing::Combine(testing::ValuesIn(kSteps), testing::ValuesIn(kStatuses)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    status_name(std::get<1>(info.param));
                         });

} // namespace
} // namespace velk::test
