#!/usr/bin/env python3
"""Writes COUNT realistic messages as a maildir (DIR/cur): Japanese and
English, mixed sizes, about one in five with an attachment.

Optional, for the search benchmark:
  --japanese SHARE     share of Japanese bodies (default: every other one)
  --mark WORD:SHARE    put WORD into that share of the bodies (repeatable);
                       DIR/expected.tsv then lists WORD and how many got it."""
import argparse, base64, os, random

ap = argparse.ArgumentParser()
ap.add_argument("out")
ap.add_argument("count", type=int)
ap.add_argument("--japanese", type=float)
ap.add_argument("--mark", action="append", default=[])
a = ap.parse_args()
out, count = a.out, a.count
marks = [(m.rsplit(":", 1)[0], float(m.rsplit(":", 1)[1])) for m in a.mark]
rnd = random.Random(20260501)
pick = random.Random(20260502)  # apart, so the default output stays as it was
os.makedirs(os.path.join(out, "cur"), exist_ok=True)
os.makedirs(os.path.join(out, "new"), exist_ok=True)
os.makedirs(os.path.join(out, "tmp"), exist_ok=True)
ja = "会議の資料を送付いたします。ご確認のほどよろしくお願いいたします。来週の打ち合わせについて𠮟責ではなくご相談です。"
en = "Please find the minutes of yesterday's meeting below. Let me know if anything is missing. "
marked = {w: 0 for w, _ in marks}
for i in range(count):
    japanese = i % 2 == 0 if a.japanese is None else pick.random() < a.japanese
    subject = ("件名 %d 打ち合わせ" % i) if japanese else ("Meeting notes %d" % i)
    subj_hdr = "=?UTF-8?B?%s?=" % base64.b64encode(subject.encode()).decode() if japanese else subject
    body = (ja if japanese else en) * rnd.choice([1, 3, 10, 40, 200])
    for w, share in marks:
        if pick.random() < share:
            # Japanese runs on without blanks; an English word stands apart.
            sep = "" if any(ord(c) > 0x3000 for c in w) else " "
            cut = len(body) // 2
            body = body[:cut] + sep + w + sep + body[cut:]
            marked[w] += 1
    day, hour, minute = 1 + i % 28, i % 24, (i * 7) % 60
    head = (f"Message-ID: <bench-{i}@example.org>\r\nDate: Mon, {day:02d} Jan 2024 {hour:02d}:{minute:02d}:{i % 60:02d} +0900\r\n"
            f"From: Sender {i % 97} <sender{i % 97}@example.org>\r\nTo: Receiver <me@example.org>\r\n"
            f"Subject: {subj_hdr}\r\nMIME-Version: 1.0\r\n")
    if i % 5 == 0:
        blob = base64.encodebytes(rnd.randbytes(rnd.choice([2000, 20000, 200000]))).decode().replace("\n", "\r\n")
        msg = (head + 'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
               'Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n' + body +
               '\r\n--b\r\nContent-Type: application/pdf; name="doc.pdf"\r\nContent-Disposition: attachment; filename="doc.pdf"\r\n'
               'Content-Transfer-Encoding: base64\r\n\r\n' + blob + '\r\n--b--\r\n')
    else:
        msg = head + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n"
    with open(os.path.join(out, "cur", "%06d.eml:2,S" % i), "wb") as f:
        f.write(msg.encode())
if marks:
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        for w, n in marked.items():
            f.write(f"{w}\t{n}\n")
