// The C interface of the card core beyond the shared tables: buffers the
// caller owns (size in, size needed out), fields with their labels, dates,
// the verdict, and many threads on one record.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "card_test_support.hpp"

namespace velk::card_test {
namespace {

const CardRecord kZhangWei =
    record_from_fields(VELK_KIND_RESIDENT_ID, {{"name", "张伟  "},
                                               {"gender", "男"},
                                               {"nation", "汉"},
                                               {"birth_date", "19900307"},
                                               {"address", "北京市朝阳区"},
                                               {"id_number", "110105199003071239"},
                                               {"valid_from", "20150601"},
                                               {"valid_until", "20350601"}});

TEST(CardBuffers, TooSmallSaysHowLargeAndWritesAnEmptyString)
{
    // "张伟": 6 bytes of UTF-8 and the NUL; the card's trailing fill dropped.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{6}}) {
        SCOPED_TRACE(size);
        char out[8] = "xxxxxxx";
        std::size_t needed = 0;
        EXPECT_EQ(velk_card_field(&kZhangWei, "name", size == 0 ? nullptr : out, size, &needed),
                  VELK_CARD_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(needed, 7U);
        if (size != 0) {
            EXPECT_EQ(out[0], '\0');
            EXPECT_EQ(out[size], 'x') << "nothing written past the size given";
        }
    }
    char out[7];
    EXPECT_EQ(velk_card_field(&kZhangWei, "name", out, sizeof out, nullptr), VELK_OK)
        << "the exact size is enough; outNeeded may be null";
    EXPECT_STREQ(out, "张伟");
}

TEST(CardBuffers, EveryTextCallTakesTheSameContract)
{
    // Each call with a buffer: asked with none, then with the size it named.
    using Call = StatusCode (*)(char *, std::size_t, std::size_t *);
    static const CardRecord record = kZhangWei;
    const Call calls[] = {
        [](char *out, std::size_t size, std::size_t *needed) {
            return velk_card_field(&record, "address", out, size, needed);
        },
        [](char *out, std::size_t size, std::size_t *needed) {
            return velk_card_checks_json(&record, 20261223, out, size, needed);
        },
        [](char *out, std::size_t size, std::size_t *needed) {
            return velk_card_json(&record, VELK_OK, 20261223, "name,age", 1, VELK_CARD_JSON_PRETTY,
                                  out, size, needed);
        },
        [](char *out, std::size_t size, std::size_t *needed) {
            return velk_card_mask_text(VELK_CARD_MASK_NUMBER, "110105199003071239", out, size,
                                       needed);
        },
        [](char *out, std::size_t size, std::size_t *needed) {
            return velk_card_check_items("name,nmae", out, size, needed);
        },
    };
    for (const Call call : calls) {
        std::size_t needed = 0;
        EXPECT_EQ(call(nullptr, 0, &needed), VELK_CARD_ERR_BUFFER_TOO_SMALL);
        ASSERT_GT(needed, 1U);
        std::string out(needed, '\x7f');
        std::size_t again = 0;
        const StatusCode status = call(out.data(), needed, &again);
        EXPECT_TRUE(status == VELK_OK || status == VELK_CARD_ERR_ITEM) << status;
        EXPECT_EQ(again, needed);
        EXPECT_EQ(std::strlen(out.c_str()) + 1, needed) << "the NUL ends the text exactly";
        EXPECT_EQ(call(nullptr, 5, &needed), VELK_ERR_ARGUMENT) << "a size with no buffer";
    }
}

// The sizes the header says always suffice, on the costliest card of each
// kind: every byte of every field filled with the character that takes
// most room, a control character (\u0001 in JSON) or a 3-byte one.
TEST(CardBuffers, TheSizesTheHeaderPromisesHold)
{
    for (const char *fill : {"\x01", "\xe4\xb8\x80", "\""}) {
        for (std::int32_t kind = VELK_KIND_RESIDENT_ID; kind <= VELK_KIND_PERMANENT_RESIDENCE_V2;
             ++kind) {
            CardRecord record{};
            record.cardKind = kind;
            for (std::int32_t i = 0; i < velk_card_field_count(kind); ++i) {
                std::string text;
                // The longest text that fits: velk_card_set_field refuses one more.
                while (velk_card_set_field(&record, velk_card_field_key(kind, i),
                                           (text + fill).c_str()) == VELK_OK)
                    text += fill;
            }
            SCOPED_TRACE(std::string(velk_card_kind_key(kind)) + " filled with " +
                         std::to_string(static_cast<unsigned char>(fill[0])));
            std::size_t needed = 0;
            velk_card_json(&record, VELK_OK, 20261223, nullptr, 0, VELK_CARD_JSON_PRETTY, nullptr,
                           0, &needed);
            EXPECT_LE(needed, 8192U) << "velk_card_json";
            velk_card_fields(&record, nullptr, 0, &needed);
            EXPECT_LE(needed, 2048U) << "velk_card_fields";
            velk_card_checks_json(&record, 20261223, nullptr, 0, &needed);
            EXPECT_LE(needed, 4096U) << "velk_card_checks_json";
            for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i) {
                velk_card_check_details(&record, 20261223, i, nullptr, 0, &needed);
                EXPECT_LE(needed, 1024U) << "velk_card_check_details " << i;
            }
            for (std::int32_t i = 0; i < velk_card_field_count(kind); ++i) {
                velk_card_field(&record, velk_card_field_key(kind, i), nullptr, 0, &needed);
                EXPECT_LE(needed, 256U) << "velk_card_field " << velk_card_field_key(kind, i);
            }
        }
    }
}

TEST(CardFields, KeysLabelsAndTextsOfEveryKind)
{
    for (std::int32_t kind = VELK_KIND_RESIDENT_ID; kind <= VELK_KIND_PERMANENT_RESIDENCE_V2;
         ++kind) {
        SCOPED_TRACE(velk_card_kind_key(kind));
        ASSERT_GT(velk_card_field_count(kind), 0);
        EXPECT_STRNE(velk_card_kind_name(kind, VELK_CARD_CHINESE), "");
        for (std::int32_t i = 0; i < velk_card_field_count(kind); ++i) {
            const char *key = velk_card_field_key(kind, i);
            ASSERT_NE(key, nullptr);
            EXPECT_NE(velk_card_field_label(kind, key, VELK_CARD_ENGLISH), nullptr) << key;
            EXPECT_NE(velk_card_field_label(kind, key, VELK_CARD_CHINESE), nullptr) << key;
            EXPECT_EQ(velk_card_is_item(key), 1) << key;
        }
        EXPECT_EQ(velk_card_field_key(kind, velk_card_field_count(kind)), nullptr);
        EXPECT_EQ(velk_card_field_key(kind, -1), nullptr);
    }
    EXPECT_EQ(velk_card_field_count(0), 0);
    EXPECT_STREQ(velk_card_field_label(VELK_KIND_RESIDENT_ID, "id_number", VELK_CARD_CHINESE),
                 "公民身份号码");
    EXPECT_STREQ(velk_card_field_label(VELK_KIND_RESIDENT_ID, "id_number", VELK_CARD_ENGLISH),
                 "Identity number");
    EXPECT_STREQ(velk_card_field_label(VELK_KIND_PERMANENT_RESIDENCE_V2, "name", VELK_CARD_CHINESE),
                 "中文姓名")
        << "a layout names a key its own way";
    EXPECT_EQ(velk_card_field_label(VELK_KIND_RESIDENT_ID, "card_number", VELK_CARD_ENGLISH),
              nullptr);
    EXPECT_EQ(velk_card_field_label(VELK_KIND_RESIDENT_ID, "name", 2), nullptr);

    char out[64];
    EXPECT_EQ(velk_card_field(&kZhangWei, "card_number", out, sizeof out, nullptr),
              VELK_CARD_ERR_FIELD);
    CardRecord unknown{};
    unknown.cardKind = 5;
    EXPECT_EQ(velk_card_field(&unknown, "name", out, sizeof out, nullptr), VELK_CARD_ERR_KIND);
    EXPECT_EQ(velk_card_field(nullptr, "name", out, sizeof out, nullptr), VELK_ERR_ARGUMENT);
}

TEST(CardDates, ParsedWithLongTermOnlyWhereItEndsAResidentCard)
{
    struct Case {
        std::int32_t kind;
        const char *key;
        const char *text;
        std::int32_t which;
        VelkCardDate date;
    };
    const Case cases[] = {
        {VELK_KIND_RESIDENT_ID,
         "valid_until",
         "长期",
         VELK_CARD_VALID_UNTIL,
         {VELK_CARD_DATE_LONG_TERM, 0, 0, 0}},
        {VELK_KIND_RESIDENT_ID,
         "valid_from",
         "长期",
         VELK_CARD_VALID_FROM,
         {VELK_CARD_DATE_INVALID, 0, 0, 0}},
        {VELK_KIND_RESIDENCE_PERMIT,
         "valid_until",
         "长期",
         VELK_CARD_VALID_UNTIL,
         {VELK_CARD_DATE_INVALID, 0, 0, 0}},
        {VELK_KIND_RESIDENT_ID,
         "birth_date",
         "20240229",
         VELK_CARD_BIRTH_DATE,
         {VELK_CARD_DATE_DAY, 2024, 2, 29}},
        {VELK_KIND_RESIDENT_ID,
         "birth_date",
         "20230229",
         VELK_CARD_BIRTH_DATE,
         {VELK_CARD_DATE_INVALID, 0, 0, 0}},
        {VELK_KIND_RESIDENT_ID,
         "name",
         "x",
         VELK_CARD_BIRTH_DATE,
         {VELK_CARD_DATE_MISSING, 0, 0, 0}},
        // The second layout's dates open its second block.
        {VELK_KIND_PERMANENT_RESIDENCE_V2,
         "block2",
         "2023010120330101",
         VELK_CARD_VALID_UNTIL,
         {VELK_CARD_DATE_DAY, 2033, 1, 1}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.key) + " " + each.text);
        const CardRecord record = record_from_fields(each.kind, {{each.key, each.text}});
        VelkCardDate date{-1, -1, -1, -1};
        ASSERT_EQ(velk_card_date(&record, each.which, &date), VELK_OK);
        EXPECT_EQ(date.state, each.date.state);
        EXPECT_EQ(date.year, each.date.year);
        EXPECT_EQ(date.month, each.date.month);
        EXPECT_EQ(date.day, each.date.day);
    }
    VelkCardDate date;
    EXPECT_EQ(velk_card_date(&kZhangWei, 3, &date), VELK_ERR_ARGUMENT);
}

TEST(CardVerdict, ValidityFirstThenTheChecks)
{
    struct Case {
        const char *number;
        std::int32_t today;
        std::int32_t verdict;
        std::int32_t failed;
        std::int32_t firstFailed;
    };
    const Case cases[] = {
        {"110105199003071239", 20261223, VELK_CARD_VERDICT_VALID, 0, -1},
        {"110105199003071238", 20261223, VELK_CARD_VERDICT_CHECKS_FAILED, 1, 0},
        {"110105199003071239", 20350602, VELK_CARD_VERDICT_EXPIRED, 1, 5},
        {"110105199003071238", 20150531, VELK_CARD_VERDICT_NOT_YET_VALID, 2, 0},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.number) + " on " + std::to_string(each.today));
        CardRecord record = kZhangWei;
        ASSERT_EQ(velk_card_set_field(&record, "id_number", each.number), VELK_OK);
        VelkCardVerdict verdict;
        ASSERT_EQ(velk_card_verdict(&record, each.today, &verdict), VELK_OK);
        EXPECT_EQ(verdict.verdict, each.verdict) << velk_card_verdict_key(verdict.verdict);
        EXPECT_EQ(verdict.failedChecks, each.failed);
        EXPECT_EQ(verdict.firstFailed, each.firstFailed);
        EXPECT_STRNE(velk_card_verdict_text(verdict.verdict, VELK_CARD_CHINESE), "");
    }
    CardRecord noDates = kZhangWei;
    ASSERT_EQ(velk_card_set_field(&noDates, "valid_from", ""), VELK_OK);
    VelkCardVerdict verdict;
    ASSERT_EQ(velk_card_verdict(&noDates, 20261223, &verdict), VELK_OK);
    EXPECT_EQ(verdict.verdict, VELK_CARD_VERDICT_UNKNOWN);
    EXPECT_EQ(verdict.validity.state, VELK_CARD_VALIDITY_UNKNOWN);
    EXPECT_EQ(velk_card_verdict_key(5), nullptr);
}

TEST(CardVersion, MatchesTheHeader)
{
    EXPECT_STREQ(velk_card_version(), VELK_CARD_VERSION);
    EXPECT_EQ(velk_card_parse_day("2026-12-23"), 20261223);
    EXPECT_EQ(velk_card_parse_day(nullptr), 0);
    EXPECT_STREQ(velk_card_status_text(VELK_CARD_ERR_BUFFER_TOO_SMALL), "buffer too small");
    EXPECT_STREQ(velk_card_status_text(VELK_OK), "success");
}

// The core keeps nothing between calls: threads on one record all get the
// answer one thread gets alone.
TEST(CardThreads, ManyThreadsOnOneRecordGetOneAnswer)
{
    const std::string alone = card_json_text(kZhangWei, 20261223, "name,id_number,checks", true);
    std::vector<std::thread> threads;
    std::vector<int> differing(8, 0);
    for (std::size_t t = 0; t < differing.size(); ++t)
        threads.emplace_back([&, t] {
            std::vector<char> out(8192);
            for (int i = 0; i < 200; ++i) {
                const StatusCode status =
                    velk_card_json(&kZhangWei, VELK_OK, 20261223, "name,id_number,checks", 1,
                                   VELK_CARD_JSON_COMPACT, out.data(), out.size(), nullptr);
                if (status != VELK_OK || alone != out.data())
                    ++differing[t];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(differing, std::vector<int>(8, 0));
}

} // namespace
} // namespace velk::card_test
