#include "platform/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

TEST(SystemReason, IsTheSystemsWording) {
    for (int e : {ENOENT, EACCES, EISDIR, ENOSPC, EROFS}) {
        EXPECT_EQ(platform::system_reason(e), std::strerror(e)) << "errno " << e;
    }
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

TEST(DeferredErrors, OneFailureIsRaisedUnchanged) {
    platform::deferred_errors errors;
    errors.add(platform::file_error("data.txt", "Permission denied"));
    EXPECT_FALSE(errors.empty());
    try {
        errors.raise();
        FAIL() << "no error raised";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), "data.txt");
        EXPECT_STREQ(e.what(), "cannot write \"data.txt\": Permission denied");
    }
}

TEST(DeferredErrors, SeveralFailuresAreListedInOneError) {
    platform::deferred_errors errors;
    errors.add(platform::file_error("data.txt", "Permission denied"));
    errors.add(platform::file_error("R_data_0.bmp", "No space left on device"));
    errors.add(platform::file_error("info.txt", "Is a directory"));
    ASSERT_EQ(errors.all().size(), 3u);
    try {
        errors.raise();
        FAIL() << "no error raised";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), "data.txt");
        EXPECT_STREQ(e.what(),
                     "cannot write \"data.txt\": Permission denied\n"
                     "cannot write \"R_data_0.bmp\": No space left on device\n"
                     "cannot write \"info.txt\": Is a directory");
    }
    // Raising leaves the collection as it was.
    EXPECT_EQ(errors.all().size(), 3u);
    EXPECT_THROW(errors.raise(), std::runtime_error);
}

}  // namespace
