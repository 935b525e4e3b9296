#pragma once
// The tag box's list of recent tags ("$RNK_Name.Txt"), at most 20, newest
// first, and the rules of entering, leaving and choosing in the box.
#include <QString>
#include <QStringList>

inline constexpr int kMaxTags = 20;

class TTagHistory {
public:
    explicit TTagHistory(QStringList entries = {}) : FEntries(std::move(entries)) {}

    const QStringList& entries() const { return FEntries; }
    // RNK_StrNum: the entry last chosen from the drop-down.
    int chosen() const { return FChosen; }
    void choose(int index) { FChosen = index; }

    // Enter or double-click: "＿", "_" and " " are taken out of the text; an
    // empty result deletes the chosen entry. Otherwise the text becomes the
    // first entry. Returns the text the box shows afterwards.
    QString enter(const QString& text);
    // Leaving the box: a text that is not empty becomes the first entry as
    // it stands. Returns the text the box shows.
    QString leave(const QString& text);

private:
    QString putFirst(const QString& text);
    QStringList FEntries;
    int FChosen = -1;
};

// "安全は使いません" when the text contains "安全", else empty.
QString TagWarning(const QString& text);

// Which controls of the naming the two check boxes enable.
struct TNamingEnables {
    bool tagBox = false;
    bool delimiter = false;
    bool datePicker = false;
};
TNamingEnables NamingEnables(bool header, bool footer);
