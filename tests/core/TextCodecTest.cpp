// Decoding by Windows code page, and 8-bit runs gathered a byte at a time.
#include "core/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, UnknownCodePagesFallBackAndBadBytesAreMarked)
{
    EXPECT_EQ(TTextCodec::ForCodePage(0, 1251)->CodePage(), 1251);
    EXPECT_EQ(TTextCodec::ForCodePage(4242, 1252)->CodePage(), 1252);
    EXPECT_EQ(TTextCodec::ForCodePage(99999, 0)->CodePage(), 1252);
    EXPECT_EQ(TTextCodec::ForCodePage(1251, 1252)->Decode("\xcf\xf0\xe8"), QString::fromUtf8("При"));
    EXPECT_EQ(TTextCodec::ForCodePage(949, 1252)->Decode("\xc7\xd1"), QString::fromUtf8("한"));
    EXPECT_EQ(TTextCodec::ForCodePage(936, 1252)->Decode("\xd6\xd0"), QString::fromUtf8("中"));
    EXPECT_EQ(TTextCodec::ForCodePage(950, 1252)->Decode("\xa4\xa4"), QString::fromUtf8("中"));
    EXPECT_EQ(TTextCodec::ForCodePage(1252, 932)->Decode("\x80"), QString::fromUtf8("€"));
    EXPECT_EQ(TTextCodec::ForCodePage(65001, 1252)->Decode("a\xff" "b"), QString::fromUtf8("a\xef\xbf\xbd" "b"));
    // A cut-off double-byte character at the end.
    EXPECT_EQ(TTextCodec::ForCodePage(932, 1252)->Decode("a\x93"), QString::fromUtf8("a\xef\xbf\xbd"));
}

TEST(TextCodec, ARunOfBytesIsDecodedWholeAndAChangeOfPageEndsIt)
{
    TCodePageBytes run(1252);
    EXPECT_TRUE(run.isEmpty());
    // 見 in Shift_JIS comes as two bytes added one by one (two \'hh in RTF).
    run.add('\x8c', 932);
    run.add('\xa9', 932);
    run.add('\xe9', 1252);  // é: the run of page 932 ends before it
    EXPECT_FALSE(run.isEmpty());
    EXPECT_EQ(run.take(), QString::fromUtf8("見é"));
    EXPECT_TRUE(run.isEmpty());
    EXPECT_EQ(run.take(), QString());
    // A page this system cannot convert decodes in the fallback.
    run.add('\xe9', 4242);
    EXPECT_EQ(run.take(), QString::fromUtf8("é"));
}
