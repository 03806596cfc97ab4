/*
 * Pins how failed writes are worded, collected and thrown together. An errno value becomes text
 * through system_reason, file_error joins that text to a file name, and deferred_errors gathers
 * such errors until raise throws them as one file_errors. Because the thrown list is also a
 * file_error, a handler for the base type catches it and can still recover the separate failures.
 */
#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(SystemReason, IsTheSystemsWording) {
    for (int e : {ENOENT, EACCES, EISDIR, ENOSPC, EROFS}) {
        EXPECT_EQ(platform::system_reason(e), std::strerror(e)) << "errno " << e;
    }
    // The loop above would also pass with translated texts on both sides; this literal holds the
    // wording of the "C" locale, which a test program has until it calls setlocale.
    EXPECT_EQ(platform::system_reason(ENOENT), "No such file or directory");
}

TEST(FileError, NamesFileAndReason) {
    const platform::file_error e("out/data.txt", platform::system_reason(ENOENT));
    EXPECT_EQ(e.file(), "out/data.txt");
    EXPECT_STREQ(e.what(), "cannot write \"out/data.txt\": No such file or directory");
}

TEST(DeferredErrors, NothingCollectedRaisesNothing) {
    platform::deferred_errors errors;
    EXPECT_TRUE(errors.empty());
    EXPECT_NO_THROW(errors.raise());
}

TEST(DeferredErrors, OneFailureIsRaisedAsAListOfOne) {
    platform::deferred_errors errors;
    errors.add(platform::file_error("data.txt", "Permission denied"));
    EXPECT_FALSE(errors.empty());
    try {
        errors.raise();
        // Reached only when raise returns normally; without it a silent raise would let the test
        // pass with no check in the handler run.
        FAIL() << "no error raised";
    } catch (const platform::file_errors& e) {
        EXPECT_EQ(e.file(), "data.txt");
        EXPECT_STREQ(e.what(), "cannot write \"data.txt\": Permission denied");
        // A fatal check, because the next line indexes element 0.
        ASSERT_EQ(e.all().size(), 1u);
        EXPECT_STREQ(e.all()[0].what(), e.what());
    }
}

// One error per file, in the order of the failures; caught as a plain file_error (a message
// box), the text lists them one per line under the first file's name.
TEST(DeferredErrors, SeveralFailuresAreRaisedAsAList) {
    const std::vector<platform::file_error> failures = {
        {"data.txt", "Permission denied"},
        {"R_data_0.bmp", "No space left on device"},
        {"info.txt", "Is a directory"},
    };
    platform::deferred_errors errors;
    for (const auto& f : failures) errors.add(f);
    try {
        errors.raise();
        FAIL() << "no error raised";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), "data.txt");
        EXPECT_STREQ(e.what(),
                     "cannot write \"data.txt\": Permission denied\n"
                     "cannot write \"R_data_0.bmp\": No space left on device\n"
                     "cannot write \"info.txt\": Is a directory");
        // Works because the exception is caught by reference: a copy into file_error would slice
        // the list off. The pointer form of the cast gives null on a mismatch, which the next
        // check reports.
        const auto* list = dynamic_cast<const platform::file_errors*>(&e);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->all().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list->all()[i].file(), failures[i].file());
            EXPECT_STREQ(list->all()[i].what(), failures[i].what());
        }
    }
    // Raising leaves the collection as it was.
    EXPECT_EQ(errors.all().size(), 3u);
    EXPECT_THROW(errors.raise(), platform::file_errors);
}

// A list raised by an inner handler joins the outer one file by file.
TEST(DeferredErrors, AnInnerListJoinsFileByFile) {
    platform::deferred_errors inner;
    inner.add(platform::file_error("data.txt", "Permission denied"));
    inner.add(platform::file_error("R_data_0.bmp", "Permission denied"));
    platform::deferred_errors outer;
    try {
        inner.raise();
    } catch (const platform::file_error& e) {
        // The static type here is file_error, yet add has to find the list behind it: two inner
        // failures plus the one added below make 3, whereas storing the list as a single error
        // would make 2.
        outer.add(e);
    }
    outer.add(platform::file_error("info.txt", "Is a directory"));
    ASSERT_EQ(outer.all().size(), 3u);
    EXPECT_EQ(outer.all()[1].file(), "R_data_0.bmp");
    EXPECT_EQ(outer.all()[2].file(), "info.txt");
}

}  // namespace
