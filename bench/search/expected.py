#!/usr/bin/env python3
"""Counts, straight from the generated maildir, the messages each search of
the benchmark must find under the search's LIKE rule (letter case counts):
subject starting with a text, sender name equal to one, received day in a
range, body containing a word."""
import email, email.policy, os, sys
from datetime import date

maildir, subject_prefix, sender, day_from, day_to = sys.argv[1:6]
words = sys.argv[6:]
d_from, d_to = date.fromisoformat(day_from), date.fromisoformat(day_to)
counts = {"subject": 0, "sender": 0, "date": 0, **{w: 0 for w in words}}
folder = os.path.join(maildir, "cur")
for name in os.listdir(folder):
    with open(os.path.join(folder, name), "rb") as f:
        m = email.message_from_binary_file(f, policy=email.policy.default)
    if str(m["subject"]).startswith(subject_prefix):
        counts["subject"] += 1
    if m["from"].addresses[0].display_name == sender:
        counts["sender"] += 1
    if d_from <= m["date"].datetime.date() <= d_to:  # the header's own wall clock
        counts["date"] += 1
    body = m.get_body(("plain",)).get_content()
    for w in words:
        if w in body:
            counts[w] += 1
for k, v in counts.items():
    print(f"{k}\t{v}")
