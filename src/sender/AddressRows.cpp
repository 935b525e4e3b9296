/*
 * Keeps the address rows in order and edits them for the list's buttons. The sender's own row
 * carries no mark: it is recognised by comparing its text with the address passed in.
 */
#include "sender/AddressRows.h"

bool TAddressRows::add(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QStringLiteral("　")) return false;
    for (const TSendRow& r : rows)
        if (r.text == t) return false;
    rows.append({t, false});
    return true;
}

bool TAddressRows::remove(int index, const QString& myAddress, QString* refusal)
{
    if (rows.isEmpty()) return false;
    // An index out of range at either end means the first row, so a call without a selection still
    // has a target.
    if (index < 0 || index >= rows.size()) index = 0;
    if (rows[index].text == myAddress) {
        if (refusal) *refusal = kMyAddressUndeletable;
        return false;
    }
    rows.removeAt(index);
    return true;
}

int TAddressRows::move(int index, bool up)
{
    if (rows.isEmpty()) return -1;
    if (index < 0 || index >= rows.size()) index = 0;
    const int to = up ? index - 1 : index + 1;
    // At either end nothing moves and the same index comes back, so the caller can select the
    // result as it is.
    if (to < 0 || to >= rows.size()) return index;
    std::swap(rows[index], rows[to]);
    return to;
}

void TAddressRows::setAllChecked(bool checked)
{
    for (TSendRow& r : rows) r.checked = checked;
}

void TAddressRows::clearKeeping(const QString& myAddress)
{
    rows.clear();
    // The row is made anew, so it comes back unchecked even if it was checked before.
    if (!myAddress.isEmpty()) rows.append({myAddress, false});
}

void TAddressRows::setLines(const QStringList& lines, bool dropEmpty)
{
    rows.clear();
    // Unlike add, this neither trims the lines nor drops duplicates.
    for (const QString& l : lines)
        if (!dropEmpty || !l.isEmpty()) rows.append({l, false});
}

QStringList TAddressRows::lines() const
{
    QStringList out;
    for (const TSendRow& r : rows) out << r.text;
    return out;
}

bool TAddressRows::anyUnchecked() const
{
    for (const TSendRow& r : rows)
        if (!r.checked) return true;
    return false;
}
