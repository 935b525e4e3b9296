// The body index: its pairs and posting rows, and on real stores (both
// modes) that a search through it finds exactly the rows a search reading
// every body finds, through registration, rewriting, deleting, an older
// store's first build (stopped and resumed) and quillbox-cli reindex.
#include "StoreTestSupport.h"
#include "store/StoredMessages.h"
#include "store/SearchCondition.h"
#include "store/bodyindex/BodyIndexBuild.h"
#include "store/bodyindex/BodyIndexSearch.h"
#include "store/bodyindex/BodyPattern.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <random>

namespace {
std::vector<TGram> Grams(std::initializer_list<const char*> pairs)
{
    std::vector<TGram> out;
    for (const char* p : pairs) {
        const QList<uint> cps = QString::fromUtf8(p).toUcs4();
        out.push_back(MakeGram(cps.at(0), cps.at(1)));
    }
    std::sort(out.begin(), out.end());
    return out;
}
// Bodies of mail-like variety: sentences of common Japanese and English
// words, and numbers of their own, so each body brings rare pairs too.
std::vector<QString> VariedBodies(int count)
{
    static const QStringList ja = QStringLiteral(
        "会議 資料 打ち合わせ 予定 確認 連絡 報告 案件 見積 契約 請求 納品 発注 担当 部長 営業 開発 技術 品質 出荷 在庫 "
        "工場 本社 顧客 取引先 製品 設計 図面 仕様 変更 修正 対応 検討 提案 予算 費用 売上 来週 午後 東京 大阪 電話 書類")
                                      .split(QLatin1Char(' '));
    static const QStringList en = QStringLiteral(
        "meeting agenda minutes report project schedule budget invoice contract order delivery customer supplier "
        "product design review approval deadline quarter revenue forecast estimate proposal update status issue "
        "server network database backup outage maintenance travel hotel expense receipt training team manager")
                                      .split(QLatin1Char(' '));
    static const QStringList joints{QStringLiteral("の"), QStringLiteral("を"), QStringLiteral("に"), QStringLiteral("について")};
    std::mt19937 rnd(31);
    auto pick = [&](const QStringList& l) { return l.at(static_cast<int>(rnd() % static_cast<unsigned>(l.size()))); };
    std::vector<QString> bodies;
    for (int i = 0; i < count; ++i) {
        QString body;
        const bool japanese = i % 5 < 2;
        for (int sentence = 0; sentence < 12; ++sentence) {
            for (int w = 0; w < 8; ++w) {
                if (japanese) body += pick(ja) + pick(joints);
                else body += pick(en) + QLatin1Char(' ');
            }
            // A name or term of its own: two characters out of a few hundred.
            for (int c = 0; c < 2; ++c) {
                if (japanese) body += QChar(0x4E00 + static_cast<int>(rnd() % 400) * 7);
                else body += QChar('a' + static_cast<int>(rnd() % 26));
            }
            body += QStringLiteral(" No.%1\r\n").arg(rnd() % 100000);
        }
        bodies.push_back(body);
    }
    return bodies;
}
} // namespace

TEST(BodyGrams, PairsOfBodiesAndOfKeywordPieces)
{
    EXPECT_EQ(BodyGrams(QStringLiteral("ab c\r\nab")), Grams({"ab"}));
    EXPECT_EQ(BodyGrams(QStringLiteral("見積　書")), Grams({"見積"}));
    EXPECT_EQ(BodyGrams(QStringLiteral("𠮟る")), Grams({"𠮟る"}));
    // An unpaired surrogate pairs with nothing.
    EXPECT_TRUE(BodyGrams(QString(QChar(0xD800)) + QStringLiteral("a")).empty());

    // Offsets count code points, as LIKE counts the characters of a UTF-8
    // text: 𠮟 is one, CR and LF are two.
    std::vector<std::pair<TGram, quint32>> seen;
    const QString text = QStringLiteral("𠮟る\r\nab😀c");
    ForEachGram(text, 0, text.size(), [&](TGram g, quint32 at) { seen.emplace_back(g, at); });
    const std::vector<std::pair<TGram, quint32>> expected{
        {MakeGram(0x20B9F, U'る'), 0}, {MakeGram(U'a', U'b'), 4}, {MakeGram(U'b', 0x1F600), 5}, {MakeGram(0x1F600, U'c'), 6}};
    EXPECT_EQ(seen, expected);

    struct {
        const char* pattern;
        std::vector<TGram> grams;
        bool exact;
    } cases[] = {
        {"%見積書%", Grams({"見積", "積書"}), true},
        {"%見積%書%", Grams({"見積"}), false},      // a blank became "%": the piece 書 is one character
        {"%見積%請求%", Grams({"見積", "請求"}), true},
        {"%in_oice%", Grams({"in", "oi", "ic", "ce"}), true},
        {"%_in%", Grams({"in"}), true},            // a character before "in": its offset says
        {"%in_%", Grams({"in"}), false},           // one after it: that needs the body's length
        {"%in_%ab%", Grams({"in", "ab"}), true},   // not when a piece follows
        {"%in__ab%", Grams({"in", "ab"}), true},
        {"%in%__%ab%", Grams({"in", "ab"}), false},
        {"%Ｉｎ%", Grams({"Ｉｎ"}), true},
        {"%a\tb%", {}, false},                     // a tab is in no pair
        {"%ab\tcd%", Grams({"ab", "cd"}), false},
        {"%a%", {}, false},                        // one character: nothing to narrow by
        {"%%", {}, false},
        {"%a_b%", {}, false},
        {"ab%", Grams({"ab"}), false},             // anchored at an end
    };
    for (const auto& c : cases) {
        const TBodyPattern p = ParseBodyPattern(QString::fromUtf8(c.pattern));
        EXPECT_EQ(p.grams, c.grams) << c.pattern;
        EXPECT_EQ(p.exact, c.exact) << c.pattern;
    }
}

// The pairs left to test cover every character at the least cost, and a
// pattern testing only them decides every body as the whole pattern does.
TEST(BodyGrams, CoveringPairsDecideAsAllPairsDo)
{
    auto costOf = [](std::map<QString, int> costs) {
        return [costs](TGram g) {
            for (const auto& [pair, cost] : costs)
                if (Grams({pair.toUtf8().constData()}).front() == g) return cost;
            return 100;
        };
    };
    struct {
        const char* pattern;
        std::map<QString, int> costs;
        std::vector<TGram> kept;
    } cases[] = {
        // First and last always; of the middle, never two neighbours out.
        {"%quotation%", {{"uo", 1}, {"ta", 20}, {"ti", 20}}, Grams({"qu", "uo", "ta", "ti", "on"})},
        {"%quotation%", {{"ot", 1}, {"at", 1}, {"io", 1}}, Grams({"qu", "ot", "at", "io", "on"})},
        {"%ab%", {}, Grams({"ab"})},
        {"%abc%", {}, Grams({"ab", "bc"})},
        {"%見積書%", {}, Grams({"見積", "積書"})},
        // A pair kept for one piece costs nothing in the next.
        {"%ab%xabcy%", {{"ab", 1000}, {"bc", 500}}, Grams({"ab", "xa", "cy"})},
        // Not exact: every pair narrows.
        {"%abcde_%", {}, Grams({"ab", "bc", "cd", "de"})},
    };
    for (const auto& c : cases) {
        TBodyPattern p = ParseBodyPattern(QString::fromUtf8(c.pattern));
        CoverPieces(p, costOf(c.costs));
        EXPECT_EQ(p.grams, c.kept) << c.pattern;
    }

    // Bodies and keywords of a few characters, costs drawn at random.
    std::mt19937 rnd(11);
    const QStringList chars{"a", "b", "a", "b", "c", "見", "😀"};
    auto draw = [&](int least, int most) {
        QString text;
        const int n = least + static_cast<int>(rnd() % static_cast<unsigned>(most - least + 1));
        for (int i = 0; i < n; ++i) text += chars.at(static_cast<int>(rnd() % static_cast<unsigned>(chars.size())));
        return text;
    };
    int matched = 0, tested = 0;
    for (int k = 0; k < 400; ++k) {
        QString keyword = draw(4, 9);
        if (k % 3 == 0) keyword.insert(2, QLatin1Char('_'));
        if (k % 5 == 0) keyword += QLatin1Char('%') + draw(3, 6);
        const TBodyPattern all = ParseBodyPattern(QLatin1Char('%') + keyword + QLatin1Char('%'));
        if (!all.exact) continue;
        TBodyPattern covered = all;
        CoverPieces(covered, [&](TGram) { return static_cast<int>(rnd() % 10); });
        ASSERT_LE(covered.grams.size(), all.grams.size());
        tested += covered.grams.size() < all.grams.size();
        for (int b = 0; b < 40; ++b) {
            const QString body = draw(0, 30);
            std::map<TGram, std::vector<quint32>> at;
            ForEachGram(body, 0, body.size(), [&](TGram g, quint32 offset) { at[g].push_back(offset); });
            auto offsetsIn = [&](const TBodyPattern& p) {
                return [&](size_t i) {
                    const std::vector<quint32>& v = at[p.grams[i]];
                    return TOffsets{v.data(), v.size()};
                };
            };
            const bool expected = MatchesAtOffsets(all, offsetsIn(all));
            ASSERT_EQ(MatchesAtOffsets(covered, offsetsIn(covered)), expected)
                << keyword.toStdString() << " in " << body.toStdString();
            matched += expected;
        }
    }
    EXPECT_GT(tested, 100);  // most keywords left pairs out
    EXPECT_GT(matched, 30);
}

// Read for a few bodies only, a pair's rows give those bodies' offsets,
// as a whole read does.
TEST(BodyGrams, APostingReadForSomeBodiesKeepsOnlyThem)
{
    const std::vector<quint32> a{3, 9}, b{1};
    const THitSpan spans[] = {{2, a.data(), a.size()}, {5, b.data(), b.size()}, {7, a.data(), a.size()}, {40, b.data(), b.size()}};
    QByteArray first, second;
    AppendChunk(first, spans + 2, 2);
    AppendChunk(second, spans, 2);
    const TDocList only{1, 2, 7, 41};
    TPairHitsReader reader(&only);
    ASSERT_TRUE(reader.addRow(first));   // out of order, as two writers' rows come
    ASSERT_TRUE(reader.addRow(second));
    const TPairHits hits = reader.finish();
    EXPECT_EQ(hits.docs, (TDocList{2, 7}));
    EXPECT_EQ(std::vector<quint32>(hits.firstAt(1), hits.firstAt(1) + hits.countAt(1)), a);
}

TEST(BodyGrams, PostingRowsRoundTripAndRefuseDamage)
{
    // Two chunks, as a row extended by a later flush holds them, the later
    // one first (rows of two writers interleave); one body's offsets not kept.
    const std::vector<quint32> a{0, 5, 300}, b{7}, c{70000, 70001};
    const THitSpan first[] = {{1, a.data(), a.size()}, {130, b.data(), b.size()}, {5000000000LL, nullptr, 0}};
    const THitSpan later[] = {{2, c.data(), c.size()}};
    QByteArray row, other;
    AppendChunk(row, first, 3);
    AppendChunk(other, later, 1);
    EXPECT_EQ(row.size(), SpanBytes(0, first[0]) + SpanBytes(1, first[1]) + SpanBytes(130, first[2]) + 1);
    TPairHitsReader reader;
    ASSERT_TRUE(reader.addRow(row + other));
    const TPairHits hits = reader.finish();
    EXPECT_EQ(hits.docs, (TDocList{1, 2, 130, 5000000000LL}));
    EXPECT_EQ(std::vector<quint32>(hits.firstAt(0), hits.firstAt(0) + hits.countAt(0)), a);
    EXPECT_EQ(std::vector<quint32>(hits.firstAt(1), hits.firstAt(1) + hits.countAt(1)), c);
    EXPECT_EQ(hits.countAt(2), 1u);
    EXPECT_EQ(hits.countAt(3), 0u);

    // Cut short, a count larger than the row, an empty chunk: refused, and
    // what was read before stays as it was.
    for (const QByteArray& bad : {row + QByteArray(1, char(0x80)), row.left(row.size() - 1), QByteArray("\x7f\x01", 2),
                                  QByteArray("\x00\x01", 2)}) {
        TPairHitsReader r;
        ASSERT_TRUE(r.addRow(other));
        EXPECT_FALSE(r.addRow(bad)) << bad.toHex().toStdString();
        EXPECT_EQ(r.finish().docs, TDocList{2});
    }
    EXPECT_EQ(IntersectDocs({1, 3, 5, 9}, {3, 4, 9}), (TDocList{3, 9}));
    EXPECT_EQ(UniteDocs({1, 5}, {2, 5}), (TDocList{1, 2, 5}));
}

class BodyIndexTest : public StoreModeTest {
protected:
    // Registers each body under its own key, in one batch.
    void registerBodies(const std::vector<std::pair<QString, QString>>& bodies)
    {
        TRegistrationBatch batch(*fx->store);
        int n = 0;
        for (const auto& [id, body] : bodies) {
            TRegistrationInput in = StoreTestMessage(*fx, id, QStringLiteral("2023/05/01 10:%1:00").arg(n++ % 60, 2, 10, QChar('0')));
            in.bodyText = body;
            ASSERT_TRUE(batch.add(in).ok()) << id.toStdString();
        }
        QString error;
        ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
    }

    // found: whether the index must find the rows without reading a body
    // (-1: either).
    void expectSame(const QStringList& lines, bool all, bool narrowed, int expectedRows = -1, int found = -1)
    {
        const TBodySearchBothWays both = SearchBodyBothWays(*fx->store, lines, all);
        const std::string what = lines.join(QStringLiteral(" / ")).toStdString() + (all ? " (and)" : " (or)");
        EXPECT_EQ(both.indexed, both.scanned) << what;
        EXPECT_EQ(both.narrowed, narrowed) << what;
        if (found >= 0) EXPECT_EQ(both.found, found == 1) << what;
        if (expectedRows >= 0) EXPECT_EQ(static_cast<int>(both.scanned.size()), expectedRows) << what;
    }

    qint64 unnumbered() { return fx->scalar("select count(*) from Message_IdxTbl where Doc_No is null").toLongLong(); }
};

TEST_P(BodyIndexTest, IndexedAndScannedSearchesFindTheSameRows)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({
        {"<j1@x>", QStringLiteral("請求書を送付します。\r\n見積の金額をご確認ください。")},
        {"<j2@x>", QStringLiteral("見積 だけ、書類は別送")},
        {"<j3@x>", QStringLiteral("見積書在中")},
        {"<w1@x>", QStringLiteral("全角のＩｎｖｏｉｃｅと半角")},
        {"<e1@x>", QStringLiteral("Please find the Invoice attached.")},
        {"<e2@x>", QStringLiteral("invoice\r\nINVOICE and inv_ice 100% done")},
        {"<e3@x>", QStringLiteral("in\r\nvoice split by a line end")},
        {"<u1@x>", QStringLiteral("絵文字😀と𠮟る")},
        {"<s1@x>", QString(QChar(0xDC00)) + QStringLiteral("孤立したサロゲート")},
        {"<n1@x>", QString()},
        {"<t1@x>", QStringLiteral("tab\there, 100_000 and in_")},
        // "ab" so often that its offsets are not kept: that body is read.
        {"<b1@x>", QStringLiteral("ab").repeated(5000) + QStringLiteral("c")},
    }));
    struct {
        QStringList lines;
        bool all, narrowed;
        int rows;
        bool found;  // without reading a body
    } cases[] = {
        {{"見積"}, false, true, 3, true},
        {{"見積書"}, false, true, 1, true},
        {{"見積 書"}, false, true, 2, false},   // blank: "%", and 書 alone has no pair
        {{"見積　書"}, false, true, 2, false},  // ideographic space too
        {{"見"}, false, false, 3, false},       // one character: every body is read
        {{"Invoice"}, false, true, 1, true},    // letter case counts
        {{"invoice"}, false, true, 1, true},
        {{"INVOICE"}, false, true, 1, true},
        {{"Ｉｎｖｏｉｃｅ"}, false, true, 1, true},
        {{"inv_ice"}, false, true, 1, true},    // "_" is one character
        {{"in%ce"}, false, true, 3, true},
        {{"in ce"}, false, true, 3, true},
        {{"in_"}, false, true, 4, false},       // needs a character after "in"
        {{"_in"}, false, true, 4, true},
        {{"100%"}, false, true, 2, true},
        {{"100_000"}, false, true, 1, true},
        {{"in voice"}, false, true, 3, true},
        {{"in\tvoice"}, false, true, 0, false},
        {{"tab\there"}, false, true, 1, false}, // a tab is in no pair: LIKE decides
        {{"voice split"}, false, true, 1, true},
        {{"見積", "Invoice"}, false, true, 4, true},
        {{"見積", "Invoice"}, true, true, 0, true},
        {{"請求書", "金額"}, true, true, 1, true},
        {{"請求書", "x"}, true, true, 0, false},   // "and" narrows by the line that can
        {{"請求書", "x"}, false, false, 1, false}, // "or" with a line that cannot: read all
        {{"請求書", ""}, false, false, -1, false},  // an empty line matches every body
        {{"😀と"}, false, true, 1, true},
        {{"文字😀と𠮟"}, false, true, 1, true},
        {{"𠮟る"}, false, true, 1, true},
        {{"サロゲート"}, false, true, 1, true},
        {{"nothing here"}, false, true, 0, true},
        {{"abc"}, false, true, 1, false},        // offsets of "ab" not kept
        {{"bc"}, false, true, 1, true},
    };
    for (const auto& c : cases) expectSame(c.lines, c.all, c.narrowed, c.rows, c.found ? 1 : 0);

}

TEST_P(BodyIndexTest, CorpusMessagesAreFoundAlikeBothWays)
{
    const QStringList files = CorpusEmlFiles();
    ASSERT_GT(files.size(), 100);
    QStringList dbArgs{"--db", fx->path};
    if (!fx->host.isEmpty()) dbArgs << "--host" << fx->host;
    fx->store->close();
    const TRun r = Cli(fx->work.path(), QStringList{"import"} + dbArgs + files);
    ASSERT_GT(r.out.count(QStringLiteral("inserted\t")), 100) << r.err.right(400).toStdString();
    const QStringList keywords{"the",  "Subject", "http", "テスト", "日本語", "メール 送信", "%",
                               "_",    "=?",      "Re:",  "ü",      "Ω",      "こんにちは",   "attachment"};
    int found = 0;
    for (const QString& k : keywords) {
        const TBodySearchBothWays both = SearchBodyBothWays(*fx->store, {k}, false);
        EXPECT_EQ(both.indexed, both.scanned) << k.toStdString();
        found += static_cast<int>(both.scanned.size());
    }
    EXPECT_GT(found, 100);
    expectSame({"the", "http"}, true, true);
    expectSame({"テスト", "the"}, false, true);
}

// Offsets decide a keyword as LIKE does: bodies and keywords drawn from a
// few characters, so that pieces meet, overlap and repeat, with surrogate
// pairs, CR LF, tabs, blanks, "%" and "_".
TEST_P(BodyIndexTest, RandomKeywordsFindWhatLikeFinds)
{
    const QStringList bodyChars{"a", "b", "a", "b", "見", "積", "😀", "𠮟", " ", "\r\n", "\t"};
    const QStringList keyChars{"a", "b", "a", "b", "見", "積", "😀", "𠮟", "%", "_", " ", "\t"};
    std::mt19937 rnd(7);
    auto draw = [&](const QStringList& from, int most) {
        QString text;
        const int n = static_cast<int>(rnd() % static_cast<unsigned>(most + 1));
        for (int i = 0; i < n; ++i) text += from.at(static_cast<int>(rnd() % static_cast<unsigned>(from.size())));
        return text;
    };
    std::vector<std::pair<QString, QString>> bodies;
    for (int i = 0; i < 150; ++i) bodies.emplace_back(QStringLiteral("<rnd%1@x>").arg(i), draw(bodyChars, 40));
    ASSERT_NO_FATAL_FAILURE(registerBodies(bodies));
    int found = 0, matched = 0;
    for (int i = 0; i < 300; ++i) {
        QStringList lines{draw(keyChars, 6)};
        if (i % 4 == 0) lines << draw(keyChars, 4);
        if (!KeywordListHasText(lines)) continue;
        const TBodySearchBothWays both = SearchBodyBothWays(*fx->store, lines, i % 8 == 0);
        ASSERT_EQ(both.indexed, both.scanned) << lines.join(QStringLiteral(" / ")).toStdString();
        found += both.found;
        matched += !both.scanned.empty();
    }
    // Many keywords were decided by offsets alone, and many match.
    EXPECT_GT(found, 60);
    EXPECT_GT(matched, 100);
}

// A store whose index kept no offsets (an earlier version's) is upgraded
// when it opens: that index goes, every body waits to be indexed again,
// searches read the bodies until reindex is done, and then need none
// (their bodies found lead the join from a table that store lacked).
TEST_P(BodyIndexTest, AnIndexWithoutOffsetsIsBuiltAgain)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({{"<o1@x>", QStringLiteral("見積書 alpha")}, {"<o2@x>", QStringLiteral("memo")}}));
    fx->store->close();
    for (const char* sql : {"DROP TABLE BODY_POSTING", "DROP TABLE BODY_LEAD",
                            "CREATE TABLE BODY_POSTING (GRAM BIGINT NOT NULL, FIRST_DOC BIGINT NOT NULL,"
                            " DOCS VARCHAR(8000) CHARACTER SET OCTETS NOT NULL, CONSTRAINT PK_BODY_POSTING PRIMARY KEY (GRAM, FIRST_DOC))",
                            "ALTER SEQUENCE QB_SCHEMA_STAMP RESTART WITH 1"}) {
        QString error;
        ASSERT_TRUE(fx->exec(QString::fromUtf8(sql), &error)) << sql << ": " << error.toStdString();
    }
    ASSERT_EQ(unnumbered(), 0);
    fx->store->close();

    QStringList dbArgs{"--db", fx->path};
    if (!fx->host.isEmpty()) dbArgs << "--host" << fx->host;
    const TRun search = Cli(fx->work.path(), QStringList{"search", "--body", "見積書"} + dbArgs);
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_EQ(search.out.trimmed().split(QLatin1Char('\n')).size(), 1) << search.out.toStdString();
    EXPECT_TRUE(search.out.contains(QStringLiteral("<o1@x>")));
    EXPECT_EQ(unnumbered(), 2);
    EXPECT_EQ(fx->scalar("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'BODY_POSTING'"
                         " and RDB$FIELD_NAME = 'HITS'").toInt(), 1);
    expectSame({"見積書"}, false, false, 1);
    fx->store->close();

    const TRun up = Cli(fx->work.path(), QStringList{"reindex", "--json"} + dbArgs);
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(up.out.toUtf8()).object()["indexed"].toInt(), 2);
    expectSame({"見積書"}, false, true, 1, 1);
    expectSame({"alpha"}, false, true, 1, 1);
}

// Messages registered one at a time (the window's "DB更新", small imports)
// must give about the index one bulk import gives: not a row of every pair
// for every message.
TEST_P(BodyIndexTest, MessagesRegisteredOneByOneGiveAnIndexAsSmallAsABulkImport)
{
    constexpr int kBodies = 200;
    const std::vector<QString> bodies = VariedBodies(kBodies);
    std::vector<std::pair<QString, QString>> keyed;
    for (int i = 0; i < kBodies; ++i) keyed.emplace_back(QStringLiteral("<bulk%1@x>").arg(i), bodies[static_cast<size_t>(i)]);
    ASSERT_NO_FATAL_FAILURE(registerBodies(keyed));

    TStoreFixture single(GetParam());
    ASSERT_TRUE(single.ready()) << single.failure().toStdString();
    for (int i = 0; i < kBodies; ++i) {
        TRegistrationInput in = StoreTestMessage(single, QStringLiteral("<one%1@x>").arg(i),
                                                 QStringLiteral("2023/05/01 10:%1:00").arg(i % 60, 2, 10, QChar('0')));
        in.bodyText = bodies[static_cast<size_t>(i)];
        ASSERT_TRUE(RegisterMessage(*single.store, in).ok()) << i;
    }
    // The index found what reading every body finds, in the store grown
    // one message at a time.
    for (const char* word : {"見積", "invoice", "No.4", "について"}) {
        const TBodySearchBothWays both = SearchBodyBothWays(*single.store, {QString::fromUtf8(word)}, false);
        EXPECT_TRUE(both.narrowed) << word;
        EXPECT_EQ(both.indexed, both.scanned) << word;
        EXPECT_FALSE(both.scanned.empty()) << word;
    }

    const QString rows = QStringLiteral("select count(*) from BODY_POSTING");
    const qint64 bulkRows = fx->scalar(rows).toLongLong(), singleRows = single.scalar(rows).toLongLong();
    ASSERT_GT(bulkRows, 2000);
    EXPECT_LE(singleRows * 2, bulkRows * 3) << singleRows << " rows one by one, " << bulkRows << " in bulk";
    // Numbers are not spent by the block either: the share of the store a
    // keyword holds is judged against them.
    EXPECT_LE(single.scalar(QStringLiteral("select gen_id(BODY_DOC_SEQ, 0) from rdb$database")).toLongLong(), 2 * kBodies);

    fx->store->close();
    single.store->close();
    const int bulkPages = TablePages(fx->host, fx->path, QStringLiteral("BODY_POSTING"));
    const int singlePages = TablePages(single.host, single.path, QStringLiteral("BODY_POSTING"));
    ASSERT_GT(bulkPages, 0);
    EXPECT_LE(singlePages * 2, bulkPages * 3) << singlePages << " pages one by one, " << bulkPages << " in bulk";
}

// A small registration extends rows other writers started; one that
// another transaction holds costs a wait of the lock timeout and a row of
// its own, never the registration.
TEST_P(BodyIndexTest, ARowAnotherWriterHoldsGetsANewRowNotAFailure)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({{"<h1@x>", QStringLiteral("見積書 alpha")}}));
    const qint64 rows = fx->scalar(QStringLiteral("select count(*) from BODY_POSTING")).toLongLong();
    TSecondClient other(fx->host, fx->path);
    ASSERT_TRUE(other.store);
    TFbTransaction hold(other.store->attachment());
    ASSERT_TRUE(hold.start(FbWriteTpb(10)));
    TFbStatement touch(other.store->attachment());
    ASSERT_TRUE(touch.prepare(hold, QStringLiteral("update BODY_POSTING set HITS = HITS where GRAM = :Gram")) &&
                touch.execute(hold, {{QStringLiteral("Gram"), MakeGram(U'見', U'積')}}))
        << touch.error().text.toStdString();
    ASSERT_EQ(touch.rowsAffected(), 1);

    fx->store->setLockTimeout(1);
    TRegistrationInput in = StoreTestMessage(*fx, "<h2@x>", "2023/05/01 11:00:00");
    in.bodyText = QStringLiteral("見積書 beta");
    const TRegisterOutcome r = RegisterMessage(*fx->store, in);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    hold.commit();
    // 積書 took the new number in its row; 見積 got a row of its own, as did
    // the three pairs of "beta".
    EXPECT_EQ(fx->scalar(QStringLiteral("select count(*) from BODY_POSTING")).toLongLong(), rows + 4);
    expectSame({"見積書"}, false, true, 2);
    expectSame({"alpha"}, false, true, 1);
    expectSame({"beta"}, false, true, 1);
}

TEST_P(BodyIndexTest, RewrittenAndDeletedBodiesLeaveTheIndexExact)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({{"<k1@x>", QStringLiteral("alpha 見積書")}, {"<k2@x>", QStringLiteral("gamma")}}));
    expectSame({"見積書"}, false, true, 1);
    // The same key again, with another body (registration overwrites).
    TRegistrationInput again = StoreTestMessage(*fx, "<k1@x>", "2023/05/01 10:00:00");
    again.bodyText = QStringLiteral("beta 請求書");
    ASSERT_EQ(RegisterMessage(*fx->store, again).result, TRegisterResult::Updated);
    expectSame({"見積書"}, false, true, 0);
    expectSame({"請求書"}, false, true, 1);

    QString error;
    int deleted = 0;
    ASSERT_TRUE(DeleteStoredMessage(*fx->store, "<k1@x>", ConvertMessageDate("2023/05/01 10:00:00"), &error, &deleted));
    ASSERT_EQ(deleted, 1);
    expectSame({"請求書"}, false, true, 0);

    // A writer that knows no index rewrites a body: that row waits to be
    // indexed again, and searches read every body until it is.
    ASSERT_TRUE(fx->exec("update Message_IdxTbl set MailBody = 'delta 納品書' where Message_ID = '<k2@x>'"));
    EXPECT_EQ(unnumbered(), 1);
    expectSame({"納品書"}, false, false, 1);
    TBodyIndexBuilder builder(fx->store->attachment(), 10);
    int done = 0;
    ASSERT_TRUE(builder.step(TBodyIndexBuilder::kStepRows, &done, &error)) << error.toStdString();
    EXPECT_EQ(done, 1);
    expectSame({"納品書"}, false, true, 1);
    expectSame({"gamma"}, false, true, 0);
}

TEST_P(BodyIndexTest, AnOlderStoreIsIndexedInStepsThatCanStopAndResume)
{
    std::vector<std::pair<QString, QString>> bodies;
    for (int i = 0; i < 1200; ++i)
        bodies.emplace_back(QStringLiteral("<old%1@x>").arg(i),
                            QStringLiteral("本文 %1 %2").arg(i).arg(i % 10 == 0 ? QStringLiteral("見積書") : QStringLiteral("memo")));
    ASSERT_NO_FATAL_FAILURE(registerBodies(bodies));
    // As a store made before the index: rows without numbers, no postings,
    // and one row an older program wrote.
    TBodyIndexBuilder builder(fx->store->attachment(), 10);
    QString error;
    ASSERT_TRUE(builder.clear(&error)) << error.toStdString();
    ASSERT_TRUE(fx->exec("insert into Message_IdxTbl (Message_ID, Message_Date, MailBody) "
                         "values ('<older@x>', '2020-01-01 00:00:00', '古い 見積書')"));
    EXPECT_EQ(fx->scalar("select count(*) from BODY_POSTING").toInt(), 0);
    EXPECT_EQ(unnumbered(), 1201);
    expectSame({"見積書"}, false, false, 121);

    // Stopped after its first step...
    TBodyIndexRun run;
    int calls = 0;
    ASSERT_TRUE(RunBodyIndexBuild(builder, [&](qint64, qint64) { return ++calls < 2; }, &run, &error)) << error.toStdString();
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.total, 1201);
    EXPECT_EQ(run.indexed, TBodyIndexBuilder::kStepRows);
    EXPECT_EQ(unnumbered(), 1201 - TBodyIndexBuilder::kStepRows);
    expectSame({"見積書"}, false, false, 121);
    // ...and resumed where it stopped, by another builder (a later start).
    TBodyIndexBuilder later(fx->store->attachment(), 10);
    qint64 lastDone = -1, lastTotal = -1;
    ASSERT_TRUE(RunBodyIndexBuild(later, [&](qint64 d, qint64 t) { lastDone = d; lastTotal = t; return true; }, &run, &error));
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(lastTotal, 1201 - TBodyIndexBuilder::kStepRows);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(unnumbered(), 0);
    expectSame({"見積書"}, false, true, 121);
    expectSame({"本文", "memo"}, true, true, 1080);
}

// The builder reads a body, and before it numbers the row a writer that
// knows no index replaces that body and commits: the old body's pairs must
// not go under the row's number, or searches for the new text miss it.
TEST_P(BodyIndexTest, TheBuilderIndexesOnlyTheBodyItRead)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({{"<r1@x>", QStringLiteral("alpha 見積書")}}));
    ASSERT_TRUE(fx->exec("update Message_IdxTbl set Doc_No = null"));  // as an older store
    TBodyIndexBuilder builder(fx->store->attachment(), 10);
    bool rewritten = false;
    builder.setAfterRead([&] {
        if (rewritten) return;
        rewritten = fx->exec("update Message_IdxTbl set MailBody = 'beta 請求書' where Message_ID = '<r1@x>'");
    });
    QString error;
    TBodyIndexRun run;
    ASSERT_TRUE(RunBodyIndexBuild(builder, [](qint64, qint64) { return true; }, &run, &error)) << error.toStdString();
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(unnumbered(), 0);
    expectSame({"請求書"}, false, true, 1);
    expectSame({"見積書"}, false, true, 0);
}

// A search reads the index's candidates and then the rows: both must come
// from one moment. Two bodies swapped by one commit in between would
// otherwise make a search for a word one of them always holds find none.
TEST_P(BodyIndexTest, ASearchSeesOneMomentOfTheStore)
{
    ASSERT_NO_FATAL_FAILURE(registerBodies({{"<s1@x>", QStringLiteral("請求書 one")}, {"<s2@x>", QStringLiteral("memo")}}));
    TSearchCriteria c;
    c.bodyLines = {QStringLiteral("請求書")};
    const TListFilter filter = BuildSearchFilter(c);
    const isc_db_handle db = fx->store->attachment();
    TFbTransaction tr(db);
    ASSERT_TRUE(tr.start(filter.readTpb()));
    QString sql, error;
    TCandidateUse use = TCandidateUse::None;
    ASSERT_TRUE(PrepareListQuery(tr, filter, -1, false, false, &sql, &use, &error)) << error.toStdString();
    ASSERT_NE(use, TCandidateUse::None);
    ASSERT_TRUE(fx->exec(QStringLiteral("update Message_IdxTbl set MailBody = case Message_ID when '<s1@x>' then 'memo' "
                                        "else '請求書 two' end where Message_ID in ('<s1@x>', '<s2@x>')")));
    TFbStatement q(db);
    ASSERT_TRUE(q.prepare(tr, sql) && q.execute(tr, filter.params)) << q.error().text.toStdString();
    int rows = 0;
    while (q.fetch()) ++rows;
    EXPECT_EQ(rows, 1);
    tr.commit();
}

// A keyword found in most bodies: the window's list walks in its order and
// passes over the rest itself, by body number, in screens of rows as ever;
// its rows are those LIKE finds, newest first. Then subjects held by most
// rows and by few.
TEST_P(BodyIndexTest, TheListWalksPastBodiesNotFoundWhenMostAreFound)
{
    std::vector<std::pair<QString, QString>> bodies;
    for (int i = 0; i < 2300; ++i)
        bodies.emplace_back(QStringLiteral("<walk%1@x>").arg(i, 4, 10, QChar('0')),
                            i % 12 == 5 ? QStringLiteral("memo %1").arg(i) : QStringLiteral("請求書 %1").arg(i));
    ASSERT_NO_FATAL_FAILURE(registerBodies(bodies));
    TSearchCriteria c;
    c.bodyLines = {QStringLiteral("請求書")};
    const TBodySearchBothWays both = SearchBodyBothWays(*fx->store, c.bodyLines, false);
    ASSERT_GT(both.scanned.size(), size_t(kLeadingCandidates));
    TStoredListModel& list = *fx->store->FDTbl1;
    list.setFilter(BuildSearchFilter(c));
    list.open();
    EXPECT_EQ(list.candidateUse(), TCandidateUse::FoundWalk);
    EXPECT_EQ(list.fetchedRows(), TStoredListModel::kBatch);
    while (list.canFetchMore()) list.fetchMore();
    std::set<QString> ids;
    for (int r = 0; r < list.fetchedRows(); ++r) {
        ids.insert(list.rowAt(r).MessageId);
        if (r > 0) EXPECT_GE(list.rowAt(r - 1).MessageDate, list.rowAt(r).MessageDate);
    }
    EXPECT_EQ(static_cast<size_t>(list.fetchedRows()), ids.size());
    EXPECT_EQ(ids, both.scanned);

    // Without body keywords: a subject most rows hold is met on the walk,
    // one that few rows hold is read through the table and sorted, and
    // comes in the walk's order all the same (the rows share their times
    // sixty to a minute, so the ids decide most of it).
    auto listed = [&](const QString& subject) {
        TSearchCriteria s;
        s.subject = subject;
        list.setFilter(BuildSearchFilter(s));
        list.open();
        while (list.canFetchMore()) list.fetchMore();
        QStringList rows;
        for (int r = 0; r < list.fetchedRows(); ++r) rows << list.rowAt(r).MessageId;
        return rows;
    };
    const QStringList many = listed(QStringLiteral("件名 <walk*"));
    EXPECT_EQ(list.candidateUse(), TCandidateUse::None);
    const QStringList few = listed(QStringLiteral("件名 <walk00??@x>"));
    EXPECT_EQ(list.candidateUse(), TCandidateUse::FewRows);
    EXPECT_EQ(many.size(), 2300);
    QStringList fewOfMany;
    for (const QString& id : many)
        if (id.startsWith(QStringLiteral("<walk00"))) fewOfMany << id;
    EXPECT_EQ(few.size(), 100);
    EXPECT_EQ(few, fewOfMany);
    list.close();
}

// Rows found without their bodies are sorted by the reader; their order
// must be the engine's sort's to the last digit of the stored time and the
// last code point of the id: ids that differ by a tab or characters beyond
// U+FFFF, times that differ below the millisecond (which also shows that
// the index builder numbers such rows).
TEST_P(BodyIndexTest, RowsSortedByTheReaderComeInTheEnginesOrder)
{
    const QStringList ids{QStringLiteral("x"), QStringLiteral("x\t"), QStringLiteral("x!"), QStringLiteral("x\uFF5E"),
                          QStringLiteral("x\U0001F600"), QStringLiteral("x\U0001F600 b"), QStringLiteral("y")};
    std::vector<std::pair<QString, QString>> bodies;
    for (const QString& id : ids) bodies.emplace_back(id, QStringLiteral("kiwi ") + id);
    bodies.emplace_back(QStringLiteral("t"), QStringLiteral("kiwi t"));
    ASSERT_NO_FATAL_FAILURE(registerBodies(bodies));
    // All at one second but "y", and "t" twice more, a tenth of a
    // millisecond apart: told apart by their subjects.
    ASSERT_TRUE(fx->exec(QStringLiteral("update Message_IdxTbl set Message_Date = timestamp '2023-05-01 10:00:00' "
                                        "where Message_ID <> 'y'")));
    for (const char* at : {"0.1234", "0.1235"}) {
        ASSERT_TRUE(fx->exec(QStringLiteral("insert into Message_IdxTbl (Message_ID, Message_Date, Message_Subject, "
                                            "MailBody) values ('t', timestamp '2023-05-01 10:00:0%1', 't at %1', 'kiwi t')")
                                 .arg(QLatin1String(at))));
    }
    QString error;
    TBodyIndexBuilder builder(fx->store->attachment(), 10);
    TBodyIndexRun run;
    ASSERT_TRUE(RunBodyIndexBuild(builder, [](qint64, qint64) { return true; }, &run, &error)) << error.toStdString();
    ASSERT_EQ(run.indexed, 2);
    auto order = [&](const TListFilter& filter, bool wholeBodies) {
        QStringList rows;
        EXPECT_TRUE(ForEachStoredRow(*fx->store, [&](const TStoredRow& r) { rows << r.MessageSubject; }, &error, filter,
                                     wholeBodies))
            << error.toStdString();
        return rows.join(QStringLiteral(" | ")).toStdString();
    };
    TSearchCriteria c;
    c.bodyLines = {QStringLiteral("kiwi")};
    const std::string sortedHere = order(BuildSearchFilter(c), false);
    EXPECT_EQ(sortedHere, order(BuildSearchFilter(c), true));  // the engine sorts rows with their bodies
    EXPECT_EQ(sortedHere, "件名 y | t at 0.1235 | t at 0.1234 | 件名 x\U0001F600 b | 件名 x\U0001F600 | 件名 x\uFF5E | "
                          "件名 x! | 件名 x | 件名 x\t | 件名 t");
}

TEST_P(BodyIndexTest, TheListAndQuillboxCliReindexUseTheIndex)
{
    std::vector<std::pair<QString, QString>> bodies;
    for (int i = 0; i < 300; ++i)
        bodies.emplace_back(QStringLiteral("<cli%1@x>").arg(i), i % 3 == 0 ? QStringLiteral("請求書 %1").arg(i) : QStringLiteral("memo"));
    ASSERT_NO_FATAL_FAILURE(registerBodies(bodies));
    TStoredListModel& list = *fx->store->FDTbl1;
    TSearchCriteria c;
    c.bodyLines = {QStringLiteral("請求書")};
    list.setFilter(BuildSearchFilter(c));
    list.open();
    while (list.canFetchMore()) list.fetchMore();
    EXPECT_TRUE(list.narrowedByBodyIndex());
    EXPECT_EQ(list.fetchedRows(), 100);
    list.close();
    // The candidates lead the join: the engine must not turn it round into
    // a walk of every row with a lookup each (it did, on a large store,
    // without the "+ 0").
    {
        const isc_db_handle db = fx->store->attachment();
        TFbTransaction tr(db);
        ASSERT_TRUE(tr.start(FbReadTpb()));
        QString sql, error;
        TCandidateUse use = TCandidateUse::None;
        ASSERT_TRUE(PrepareListQuery(tr, BuildSearchFilter(c), -1, false, true, &sql, &use, &error)) << error.toStdString();
        EXPECT_EQ(use, TCandidateUse::FoundLead);
        TFbStatement q(db);
        ASSERT_TRUE(q.prepare(tr, sql)) << q.error().text.toStdString();
        EXPECT_TRUE(q.plan().contains(QStringLiteral("JOIN (H NATURAL"))) << q.plan().toStdString();
        tr.commit();
    }
    fx->store->close();  // an embedded store is the cli's alone while it runs

    QStringList dbArgs{"--db", fx->path};
    if (!fx->host.isEmpty()) dbArgs << "--host" << fx->host;
    // A bulk load that leaves the index for later: its bodies wait, and
    // reindex takes exactly those.
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << fx->writeFile(QStringLiteral("late%1.eml").arg(i),
                               QStringLiteral("Message-ID: <late%1@x>\r\nDate: Wed, 05 Apr 2023 09:07:00 +0900\r\n"
                                              "Subject: late\r\n\r\n請求書 later %1\r\n").arg(i).toUtf8());
    const TRun load = Cli(fx->work.path(), QStringList{"import", "--no-body-index"} + dbArgs + files);
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    EXPECT_EQ(unnumbered(), 3);
    expectSame({"請求書"}, false, false, 103);
    fx->store->close();
    const TRun up = Cli(fx->work.path(), QStringList{"reindex", "--json"} + dbArgs);
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(up.out.toUtf8()).object()["indexed"].toInt(), 3);
    expectSame({"請求書"}, false, true, 103);
    fx->store->close();
    const TRun full = Cli(fx->work.path(), QStringList{"reindex", "--json", "--full"} + dbArgs);
    ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(full.out.toUtf8()).object()["indexed"].toInt(), 303);
    EXPECT_TRUE(full.err.contains(QStringLiteral("本文索引 303 / 303"))) << full.err.toStdString();
    EXPECT_EQ(unnumbered(), 0);
    expectSame({"請求書"}, false, true, 103);
    const TRun bad = Cli(fx->work.path(), QStringList{"reindex", "--json", "extra"} + dbArgs);
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_FALSE(bad.err.isEmpty());
}

QB_INSTANTIATE_MODES(BodyIndexTest);
