#!/usr/bin/env python3
"""Generates the reader benchmark's messages.

make_corpus.py OUTDIR SIZE_MB COUNT
  OUTDIR/big.eml           a short Japanese text body and a SIZE_MB attachment
  OUTDIR/small/NNNN.eml    COUNT messages like everyday mail: Japanese
                           (ISO-2022-JP, Shift_JIS, UTF-8) and English, plain,
                           alternative with HTML, some with a small attachment
"""
import base64
import os
import quopri
import random
import sys
from email.header import Header

rng = random.Random(20230102)

JA_WORDS = ["お世話になっております", "会議", "資料", "確認", "よろしくお願いいたします", "来週", "予定",
            "見積書", "送付", "ご検討", "担当", "株式会社", "営業部", "受付", "①", "納期", "変更", "連絡"]
EN_WORDS = ["meeting", "report", "quarterly", "please", "find", "attached", "schedule", "review",
            "budget", "update", "thanks", "regards", "project", "deadline", "customer", "invoice"]
NAMES = [("山田 太郎", "taro.yamada"), ("佐藤 花子", "hanako.sato"), ("Alice Smith", "alice"),
         ("Bob Jones", "bob"), ("鈴木 一郎", "ichiro.suzuki"), ("Support", "support")]


def sentence(words, n):
    return " ".join(rng.choice(words) for _ in range(n))


def ja_text(lines):
    return "\n".join("".join(rng.choice(JA_WORDS) for _ in range(rng.randint(3, 8))) + "。"
                     for _ in range(lines))


def en_text(lines):
    return "\n".join(sentence(EN_WORDS, rng.randint(6, 14)).capitalize() + "." for _ in range(lines))


def addr(i):
    name, user = NAMES[i % len(NAMES)]
    enc = Header(name, "utf-8").encode() if not name.isascii() else '"%s"' % name
    return "%s <%s@example.jp>" % (enc, user)


def encode_subject(subject, ja):
    if subject.isascii():
        return subject
    try:
        return Header(subject, "iso-2022-jp" if ja else "utf-8").encode()
    except UnicodeEncodeError:  # vendor characters such as ① exist only in UTF-8 here
        return Header(subject, "utf-8").encode()


def headers(i, subject, ja):
    day = 1 + i % 28
    lines = [
        "Return-Path: <%s@example.jp>" % NAMES[i % 6][1],
        "Received: from mx%d.example.net (mx%d.example.net [192.0.2.%d])\n\tby mail.example.jp with ESMTPS id %08x\n"
        "\tfor <support@example.jp>; Mon, %02d Jan 2023 12:34:56 +0900" % (i % 9, i % 9, i % 250, i, day),
        "DKIM-Signature: v=1; a=rsa-sha256; d=example.net; s=sel; h=from:to:subject:date;\n\tb=%s"
        % base64.b64encode(rng.randbytes(128)).decode(),
        "Message-ID: <%08x.%d@example.net>" % (rng.getrandbits(32), i),
        "Date: Mon, %02d Jan 2023 %02d:%02d:%02d +0900" % (day, i % 24, i % 60, (i * 7) % 60),
        "From: " + addr(i),
        "To: " + addr(i + 3),
        "Subject: " + encode_subject(subject, ja),
        "X-Account-Key: account%d" % (i % 4 + 1),
        "MIME-Version: 1.0",
    ]
    return "\n".join(lines) + "\n"


def b64(data):
    s = base64.b64encode(data).decode()
    return "\n".join(s[k:k + 76] for k in range(0, len(s), 76))


def text_part(body, kind):
    if kind == "jis":
        return ("Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n\n"
                + body.encode("iso2022_jp_ext", "replace").decode("ascii"))
    if kind == "sjis":
        return ("Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n\n"
                + b64(body.encode("cp932", "replace")))
    if kind == "utf8":
        return "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n" + b64(body.encode())
    return "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n" + body


def html_part(body):
    html = "<html><body>" + "".join("<p>%s</p>" % l for l in body.split("\n")) + "</body></html>"
    return ("Content-Type: text/html; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
            + quopri.encodestring(html.encode()).decode("ascii"))


def multipart(kind, parts, boundary):
    out = "Content-Type: multipart/%s; boundary=\"%s\"\n\nThis is a multi-part message in MIME format.\n" % (kind, boundary)
    for p in parts:
        out += "--%s\n%s\n" % (boundary, p)
    return out + "--%s--\n" % boundary


def attachment(name, size):
    return ("Content-Type: application/pdf; name=\"%s\"\nContent-Disposition: attachment; filename=\"%s\"\n"
            "Content-Transfer-Encoding: base64\n\n%s" % (name, name, b64(rng.randbytes(size))))


def small(i):
    ja = i % 2 == 0
    body = ja_text(rng.randint(5, 40)) if ja else en_text(rng.randint(5, 40))
    kind = ["jis", "sjis", "utf8"][i % 3] if ja else "ascii"
    subject = ("【%s】%s" % (rng.choice(JA_WORDS), rng.choice(JA_WORDS))) if ja else sentence(EN_WORDS, 4).title()
    shape = i % 4
    if shape == 0:
        content = text_part(body, kind)
    elif shape == 1:
        content = multipart("alternative", [text_part(body, kind), html_part(body)], "alt%d" % i)
    elif shape == 2:
        content = multipart("mixed", [text_part(body, kind), attachment("doc%d.pdf" % i, rng.randint(2000, 30000))],
                            "mix%d" % i)
    else:
        inner = multipart("alternative", [text_part(body, kind), html_part(body)], "alt%d" % i)
        content = multipart("mixed", [inner, attachment("見積書%d.pdf" % i if ja else "quote%d.pdf" % i,
                                                        rng.randint(2000, 20000))], "mix%d" % i)
    return headers(i, subject, ja) + content


def big(size_mb):
    body = ja_text(30)
    head = headers(1, "大きな添付ファイル", True)
    part = text_part(body, "jis")
    att_head = ("Content-Type: application/octet-stream; name=\"archive.bin\"\n"
                "Content-Disposition: attachment; filename=\"archive.bin\"\nContent-Transfer-Encoding: base64\n\n")
    return head, part, att_head, size_mb * 1024 * 1024


def main():
    out, size_mb, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(os.path.join(out, "small"), exist_ok=True)
    head, part, att_head, size = big(size_mb)
    with open(os.path.join(out, "big.eml"), "w", newline="\r\n") as f:
        f.write(head + "Content-Type: multipart/mixed; boundary=\"BIG\"\n\n--BIG\n" + part + "\n--BIG\n" + att_head)
        chunk = 57 * 1024  # whole base64 lines per chunk
        left = size
        while left > 0:
            n = min(chunk, left)
            f.write(b64(os.urandom(n)) + "\n")
            left -= n
        f.write("--BIG--\n")
    for i in range(count):
        with open(os.path.join(out, "small", "%04d.eml" % i), "w", newline="\r\n") as f:
            f.write(small(i))


if __name__ == "__main__":
    main()
