#!/usr/bin/env python3
"""Writes COUNT varied messages as a maildir (DIR/cur), so that importing and
indexing them costs what real mail costs: bodies built from a vocabulary of
real Japanese and English words (no sentence repeated), Japanese in UTF-8,
ISO-2022-JP, Shift_JIS and EUC-JP, English in US-ASCII, UTF-8 and
ISO-8859-1, every transfer encoding (7bit, 8bit, quoted-printable, base64),
some HTML alternatives, and attachments of several types and sizes.

Options:
  --japanese SHARE     share of Japanese messages (default 0.4)
  --mark WORD:SHARE    put WORD into that share of the bodies (repeatable);
                       DIR/expected.tsv then lists WORD and how many got it.
The same arguments always give the same files."""
import argparse, base64, os, quopri, random, struct, textwrap, zlib
from email.header import Header

ap = argparse.ArgumentParser()
ap.add_argument("out")
ap.add_argument("count", type=int)
ap.add_argument("--japanese", type=float, default=0.4)
ap.add_argument("--mark", action="append", default=[])
a = ap.parse_args()
marks = [(m.rsplit(":", 1)[0], float(m.rsplit(":", 1)[1])) for m in a.mark]
rnd = random.Random(20260501)
pick = random.Random(20260502)  # marks apart, so they do not move the rest
for d in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(a.out, d), exist_ok=True)

# Words of JIS X 0208, so that every Japanese charset can carry them.
JA_NOUNS = """会議 資料 打ち合わせ 予定 確認 連絡 報告 案件 見積 契約 請求 納品 発注 担当 部長 課長 社長 営業 開発
技術 品質 検査 出荷 在庫 工場 本社 支店 会社 顧客 取引先 製品 部品 設計 図面 仕様 変更 修正 対応 検討 提案 企画
予算 費用 売上 利益 決算 月末 来週 今週 先週 明日 本日 午前 午後 時間 場所 会議室 東京 大阪 名古屋 福岡 札幌 横浜
京都 神戸 電話 携帯 住所 名刺 書類 封筒 郵便 宅配 荷物 手配 準備 調整 日程 出張 新幹線 飛行機 ホテル 宿泊 精算
経費 領収書 申請 承認 稟議 規定 手続き 説明 資格 研修 講習 試験 結果 評価 目標 計画 進捗 課題 問題 原因 対策 改善
効果 実績 状況 全体 詳細 概要 一覧 添付 ファイル メール 返信 転送 署名 システム サーバー ネットワーク データ 障害
復旧 保守 点検 更新 作業 工事 停止 再開 お客様 皆様 関係者 社内 社外 年度 四半期 季節 天気 桜 紅葉 雪 梅雨""".split()
JA_VERBS = """送付いたします お願いいたします ご確認ください 承知しました 検討します 対応いたします ご連絡します
調整中です 完了しました 遅れております 変更になりました 決まりました 届きました ご相談です 共有します
お知らせします 手配しました 準備中です 確認中です 提出します""".split()
JA_PARTICLES = ["の", "を", "に", "は", "が", "と", "で", "について", "に関して", "から", "まで"]
EN_WORDS = """meeting agenda minutes report project schedule budget invoice contract order delivery shipment
customer supplier product design drawing requirements change request review approval deadline
quarter revenue forecast estimate proposal update status issue problem solution release version
server network database backup restore outage maintenance window upgrade migration test result
office travel hotel flight train expense receipt policy training session workshop conference
team manager director engineer designer analyst support sales marketing finance legal partner
Monday Tuesday Wednesday Thursday Friday morning afternoon evening tomorrow yesterday today week
please thanks regards attached below above following previous next final draft summary detail
question answer comment feedback note reminder invitation confirmation cancellation agreement
weather coffee lunch dinner holiday summer winter spring autumn garden river mountain city""".split()
EN_VERBS = """is are was will can should could would might must has have had sends sent reviews reviewed
checks checked moves moved needs needed covers covered includes included follows followed""".split()
LATIN1_WORDS = ["café", "naïve", "résumé", "façade", "Zürich", "Málaga", "señor", "crème", "déjà", "Ångström"]


def ja_sentence(utf8_only):
    parts = []
    for _ in range(rnd.randint(2, 5)):
        parts.append(rnd.choice(JA_NOUNS) + rnd.choice(JA_PARTICLES))
    s = "".join(parts) + rnd.choice(JA_VERBS) + "。"
    if utf8_only and rnd.random() < 0.05:
        s = s.replace("。", "😀。" if rnd.random() < 0.5 else "𠮟咤激励。")
    return s


def en_sentence(latin1):
    words = [rnd.choice(EN_WORDS) for _ in range(rnd.randint(5, 14))]
    words.insert(rnd.randint(1, len(words)), rnd.choice(EN_VERBS))
    if latin1 and rnd.random() < 0.5:
        words.insert(rnd.randint(0, len(words)), rnd.choice(LATIN1_WORDS))
    return " ".join(words).capitalize() + rnd.choice([".", ".", ".", "?", "!"])


def body_text(japanese, utf8_only, latin1):
    paragraphs = []
    for _ in range(rnd.choice([1, 2, 3, 5, 8, 20, 60])):
        sentences = [ja_sentence(utf8_only) if japanese else en_sentence(latin1) for _ in range(rnd.randint(1, 6))]
        paragraphs.append(("" if japanese else " ").join(sentences))
    return "\r\n\r\n".join(paragraphs)


def wrap_lines(text, japanese):
    # Paragraphs break as a mailer breaks them: English between words,
    # Japanese after 38 characters.
    out = []
    for line in text.split("\r\n"):
        if japanese:
            out += [line[k:k + 38] for k in range(0, len(line), 38)] or [""]
        else:
            out += textwrap.wrap(line, 72) or [""]
    return "\r\n".join(out)


def encode_part(text, charset, cte):
    raw = text.encode(charset)
    if cte == "base64":
        data = base64.encodebytes(raw).decode().replace("\n", "\r\n")
    elif cte == "quoted-printable":
        data = quopri.encodestring(raw.replace(b"\r\n", b"\n")).decode("ascii").replace("\n", "\r\n")
    else:
        data = raw.decode("latin-1")  # the bytes as they are, written back as bytes below
    return data


def text_part(text, subtype, japanese, kind):
    charset, cte = kind
    return (f"Content-Type: text/{subtype}; charset={charset}\r\nContent-Transfer-Encoding: {cte}\r\n\r\n"
            + encode_part(text, charset, cte) + "\r\n")


def png(n):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    w = 16 + n % 64
    rows = b"".join(b"\0" + rnd.randbytes(w * 3) for _ in range(w))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, w, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def attachment(japanese):
    kind = rnd.choice(["pdf", "png", "jpg", "csv", "zip", "docx", "txt"])
    size = rnd.choice([1500, 8000, 30000, 120000])
    stem = rnd.choice(["見積書", "議事録", "資料", "写真"]) if japanese else rnd.choice(["quote", "minutes", "report", "photo"])
    name = f"{stem}_{rnd.randint(1, 999)}.{kind}"
    if kind == "pdf":
        data, ctype = b"%PDF-1.4\n" + rnd.randbytes(size), "application/pdf"
    elif kind == "png":
        data, ctype = png(size), "image/png"
    elif kind == "jpg":
        data, ctype = b"\xff\xd8\xff\xe0\0\x10JFIF\0" + rnd.randbytes(size), "image/jpeg"
    elif kind == "zip":
        data, ctype = b"PK\x03\x04" + rnd.randbytes(size), "application/zip"
    elif kind == "docx":
        data, ctype = b"PK\x03\x04" + rnd.randbytes(size), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
    elif kind == "csv":
        lines = ["date,item,amount"] + [f"2024-01-{d % 28 + 1:02d},{rnd.choice(EN_WORDS)},{rnd.randint(100, 99999)}"
                                        for d in range(size // 30)]
        data, ctype = "\r\n".join(lines).encode(), "text/csv; charset=UTF-8"
    else:
        data, ctype = body_text(japanese, True, False).encode(), "text/plain; charset=UTF-8"
    encoded_name = Header(name, "utf-8").encode() if japanese else name
    b64 = base64.encodebytes(data).decode().replace("\n", "\r\n")
    return (f'Content-Type: {ctype}; name="{encoded_name}"\r\nContent-Disposition: attachment; filename="{encoded_name}"\r\n'
            f"Content-Transfer-Encoding: base64\r\n\r\n{b64}")


JA_KINDS = [("UTF-8", "8bit"), ("UTF-8", "base64"), ("UTF-8", "quoted-printable"), ("ISO-2022-JP", "7bit"),
            ("Shift_JIS", "base64"), ("Shift_JIS", "8bit"), ("EUC-JP", "8bit")]
EN_KINDS = [("US-ASCII", "7bit"), ("UTF-8", "8bit"), ("UTF-8", "quoted-printable"), ("ISO-8859-1", "quoted-printable"),
            ("ISO-8859-1", "8bit")]

marked = {w: 0 for w, _ in marks}
for i in range(a.count):
    japanese = pick.random() < a.japanese
    kind = rnd.choice(JA_KINDS if japanese else EN_KINDS)
    charset = kind[0]
    text = wrap_lines(body_text(japanese, charset == "UTF-8", charset == "ISO-8859-1"), japanese)
    for w, share in marks:
        if pick.random() < share:
            try:
                w.encode(charset)
            except UnicodeEncodeError:
                continue  # a charset that cannot carry the word (an ASCII body): left unmarked
            sep = "" if any(ord(c) > 0x3000 for c in w) else " "
            cut = len(text) // 2
            text = text[:cut] + sep + w + sep + text[cut:]
            marked[w] += 1
    if japanese:
        subject = "%s %d %s" % (rnd.choice(JA_NOUNS), i, rnd.choice(JA_NOUNS))
        subj_hdr = Header(subject, "iso-2022-jp" if charset == "ISO-2022-JP" else "utf-8").encode()
        sender = Header(rnd.choice(["山田 太郎", "佐藤 花子", "鈴木 一郎", "高橋 美咲", "田中 健"]), "utf-8").encode()
    else:
        subject = "%s %d %s" % (rnd.choice(EN_WORDS).capitalize(), i, rnd.choice(EN_WORDS))
        subj_hdr = subject
        sender = rnd.choice(["John Smith", "Mary Jones", "Ken Brown", "Anna Lee", "Sam Green"])
    day, hour, minute = 1 + i % 28, i % 24, (i * 7) % 60
    head = (f"Message-ID: <bench-{i}@example.org>\r\nDate: Mon, {day:02d} Jan 2024 {hour:02d}:{minute:02d}:{i % 60:02d} +0900\r\n"
            f"From: {sender} <sender{i % 97}@example.org>\r\nTo: Receiver <me@example.org>\r\n"
            f"Subject: {subj_hdr}\r\nMIME-Version: 1.0\r\n")
    plain = text_part(text, "plain", japanese, kind)
    if rnd.random() < 0.15:
        html = "<html><body>" + "".join(f"<p>{p}</p>" for p in text.split("\r\n\r\n")) + "</body></html>"
        body_part = ('Content-Type: multipart/alternative; boundary="alt"\r\n\r\n--alt\r\n' + plain +
                     "--alt\r\n" + text_part(html, "html", japanese, ("UTF-8", "base64")) + "--alt--\r\n")
    else:
        body_part = plain
    attachments = [attachment(japanese) for _ in range(rnd.choice([0, 0, 0, 0, 0, 0, 1, 1, 2, 3]))]
    if attachments:
        msg = head + 'Content-Type: multipart/mixed; boundary="mix"\r\n\r\n--mix\r\n' + body_part
        for att in attachments:
            msg += "--mix\r\n" + att + "\r\n"
        msg += "--mix--\r\n"
    else:
        msg = head + body_part
    with open(os.path.join(a.out, "cur", "%06d.eml:2,S" % i), "wb") as f:
        f.write(msg.encode("latin-1"))  # every part is bytes already (8bit parts as latin-1 code points)
if marks:
    with open(os.path.join(a.out, "expected.tsv"), "w") as f:
        for w, n in marked.items():
            f.write(f"{w}\t{n}\n")
