/*
 * Decrypts the OpenPGP data of the current message with gpg and puts the result in the text view,
 * the HTML view, attachment list II or a file the user picks. Each road first writes the encrypted
 * data into mail_dat, notes that path and the output path in FMessage, and passes a handler to
 * startAndWait. The handler reads the output, shows or collects it, and deletes both scratch
 * files; startAndWait then reports how the run ended. FOutput keeps the last output that filled
 * list II, whose entries point at its parts, so the list has to be emptied before FOutput loads
 * again.
 */
#include "message/gpg/GpgDecryption.h"

#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "core/WorkingFolders.h"
#include "message/AttachmentCommands.h"
#include "core/FileNames.h"
#include "message/MessageText.h"
#include "message/TnefViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace {
const QString kStarting = QStringLiteral(
    "［GnuPGP]復号処理エージェント起動中です -- お待ちください（起動に長時間がかかる場合があります）");
// Differs from kStarting only in its ASCII round brackets; DecryptArmouredFile shows this one, the
// other roads show kStarting.
const QString kStartingA1 = QStringLiteral(
    "［GnuPGP]復号処理エージェント起動中です -- お待ちください(起動に長時間がかかる場合があります)");
const QString kGpgMissing = QStringLiteral("GPG.exeのパス設定をしてください");
const QString kGpg2Missing = QStringLiteral("GPG2.exeのパス設定をしてください");
const QString kNotGpgData = QStringLiteral("このデータはGPG暗号化データではありません");
const QString kDone = QStringLiteral("復号完了");
const QString kFailed = QStringLiteral("復号に失敗しました");
// Shown when the wait ends before gpg does. The run may still finish later, so this text makes no
// statement about success.
const QString kGaveUp = QStringLiteral("GPGの終了を待たずに処理を続けます");
// Where the reader's armoured block goes when the name of the file last
// opened would land on the working copy of the message itself.
const QString kArmouredBodyName = QStringLiteral("armoured_body.asc");

// Compares the absolute paths as text, without resolving links. An empty path matches nothing, not
// even another empty one, so a message without a working copy never counts as a clash.
bool SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The lines of a text that may hold line breaks of its own.
QStringList TextLines(const QStringList& lines)
{
    // Needed because ExtractBase64TextPart returns a decoded text as a single entry: {"a\r\nb",
    // "c"} becomes "a", "b", "c", while entries without a break pass through unchanged.
    QStringList out;
    for (const QString& l : lines) {
        if (l.contains(QLatin1Char('\n')) || l.contains(QLatin1Char('\r'))) out += SplitLines(l);
        else out << l;
    }
    return out;
}

// The body lines of the first text/plain part of output with parts.
QStringList FirstPlainTextLines(const TDecryptedOutput& output)
{
    for (GMimeObject* part : output.parts())
        if (!IsAttachmentPart(part) && PartMimeType(part).contains(QLatin1String("text/plain")))
            return SplitLines(DecodedPartText(part));
    // Output with parts but no text/plain body, such as HTML only, gives an empty list; the save
    // roads then offer an empty text file.
    return {};
}

// True when the saved attachment is an armoured message. Otherwise its
// header part is shown as the parser saw it (a binary file's first "line"
// cut so the box stays readable), then why, and the copy is deleted.
bool CheckArmoured(Dialogs& dialogs, const QString& path)
{
    if (IsArmouredFile(path)) return true;
    QString header = HeaderPartText(path);
    // Counts characters, not bytes: a header of 5000 characters is shown as its first 2000 plus
    // the ellipsis, and one of exactly 2000 is shown whole.
    if (header.size() > 2000) header = header.left(2000) + QStringLiteral("…");
    if (!header.trimmed().isEmpty()) dialogs.information(header);
    dialogs.information(kNotGpgData);
    QFile::remove(path);
    return false;
}
} // namespace

// Fills in GPGPath from the executable search path, but only while the parameter still holds its
// marker. A path that was set is kept even if no file is there, and when no gpg is found the
// marker stays.
void ApplyGpgPathDefault(TParameterList& params)
{
    if (!params.isMarker(QStringLiteral("GPGPath"))) return;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("gpg"));
    if (!found.isEmpty()) params.setValue(QStringLiteral("GPGPath"), found);
}

TGpgDecryption::TGpgDecryption(TCurrentMessage& message, TParameterList& params, IGpgView& view, Dialogs& dialogs,
                               TGpgProcessSlots& processSlots, const QString& workingFolder)
    : FMessage(message), FParams(params), FView(view), FDialogs(dialogs), FSlots(processSlots), FWorkingFolder(workingFolder)
{
}

// Tests the file on each call instead of remembering the answer, so a path corrected in the
// settings counts at the next attempt. A folder does not pass as gpg.
bool TGpgDecryption::gpgUsable() const
{
    if (FParams.isUnset(QStringLiteral("GPGPath"))) return false;
    return QFileInfo(FParams.value(QStringLiteral("GPGPath")).trimmed()).isFile();
}

QString TGpgDecryption::mailDat() const { return MailDatFolder(FWorkingFolder); }

// The caption comes from the message, so it goes through ScratchPath to stay inside mail_dat.
// Equal captions give the same path, and a later run reuses that file name.
QString TGpgDecryption::inputPathFor(const QString& caption) const { return ScratchPath(mailDat(), caption); }

// Puts the output beside the input under a name of its own: mail_dat/report.asc gives
// mail_dat/Dcr_report.txt. The prefix keeps the two apart even when the input already ends in
// .txt.
QString TGpgDecryption::outputPathFor(const QString& inputPath)
{
    const QFileInfo in(inputPath);
    return PathJoin(in.absolutePath(), QStringLiteral("Dcr_") + ChangeFileExt(in.fileName(), QStringLiteral(".txt")));
}

// Runs gpg on the two paths in FMessage, which the caller must have set, and returns once it has
// ended or the wait was given up. The handler may therefore run after this function has returned,
// so it must hold its own copies of whatever it uses and not refer to the caller's locals.
TGpgResult TGpgDecryption::startAndWait(const QString& slot, const QString& statusText,
                                        const QString& gpgMissingText, std::function<void(const TGpgEnd&)> handler)
{
    if (!gpgUsable()) {
        FDialogs.information(gpgMissingText);
        return TGpgResult::NoGpg;
    }
    // gpg will not write over a file that is already there.
    QFile::remove(FMessage.DcrMLItemFileStr);
    FView.setStatusText(statusText);
    // Both flags are shared with the callback because it can outlive this call. The result starts
    // as Failed, so a run that returns without calling back is not taken for a success.
    auto result = std::make_shared<TGpgResult>(TGpgResult::Failed);
    auto gaveUp = std::make_shared<bool>(false);
    // Copied now because FMessage's paths are overwritten by the next run, while a late end still
    // has to delete the files of this one.
    const QString input = FMessage.MLItemFileStr, output = FMessage.DcrMLItemFileStr;
    // The message this run decrypts for; a gpg that ends after its wait was
    // given up must not fill the text view or list II of another message.
    const quint64 shown = FMessage.DisplayGeneration;
    const TGpgWait wait =
        FSlots.run(slot, FParams.value(QStringLiteral("GPGPath")), input, output,
                   [this, handler, result, gaveUp, input, output, shown](const TGpgEnd& end) {
                       // Both conditions are needed. A late end is still handled while the same
                       // message is shown; once another one is displayed, only the scratch files
                       // are removed and nothing is reported.
                       if (*gaveUp && FMessage.DisplayGeneration != shown) {
                           removeRunFiles(input, output);
                           return;
                       }
                       // The handler goes first because the handlers finish by clearing the status
                       // bar. In the other order they would wipe out the text that reportEnd sets.
                       handler(end);
                       reportEnd(end);
                       *result = end.outputExists ? TGpgResult::Decrypted : TGpgResult::Failed;
                   });
    if (wait == TGpgWait::GaveUp) {
        *gaveUp = true;
        FView.setStatusText(kGaveUp);
        return TGpgResult::GaveUp;
    }
    return *result;
}

// Sets the final status text from whether an output file exists, not from an exit code. On failure
// gpg's own error text is added below the general message, or left out when it is empty.
void TGpgDecryption::reportEnd(const TGpgEnd& end)
{
    if (end.outputExists) {
        FView.setStatusText(kDone);
        return;
    }
    // gpg wrote nothing: say so with its own words rather than "done" --
    // unless it was stopped because the program is closing.
    FView.setStatusText(kFailed);
    if (end.stopped) return;
    FDialogs.error(end.errorText.isEmpty() ? kFailed : kFailed + QStringLiteral("\r\n") + end.errorText);
}

// Keeps neither the encrypted copy nor the decrypted text in mail_dat after a run. The output may
// be absent when gpg failed, hence the tests before removing.
void TGpgDecryption::removeRunFiles(const QString& input, const QString& output)
{
    if (QFileInfo(output).isFile()) QFile::remove(output);
    if (QFileInfo(input).isFile()) QFile::remove(input);
}

// ---- Road 1 ----

TGpgResult TGpgDecryption::DecryptArmouredBody(const QStringList& lines, bool withParts)
{
    // The scratch folder has to exist before the armoured lines are written; mkpath also succeeds
    // when it is already there.
    QDir().mkpath(mailDat());
    QString input;
    const QString opened = QFileInfo(FMessage.MessageFile).fileName();
    if (!opened.isEmpty()) input = ScratchPath(mailDat(), opened);
    // Writing the block over awk_MessageFile would destroy the message being read, so a clash, or
    // a message without a file name, switches to the fixed name.
    if (input.isEmpty() || SamePath(input, FMessage.awk_MessageFile)) input = ScratchPath(mailDat(), kArmouredBodyName);
    FMessage.MLItemFileStr = input;
    FMessage.DcrMLItemFileStr = outputPathFor(input);
    // Checked here as well as in startAndWait so that no armoured file is written and left behind
    // when gpg cannot be run.
    if (!gpgUsable()) {
        FDialogs.information(withParts ? kGpg2Missing : kGpgMissing);
        return TGpgResult::NoGpg;
    }
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
        FDialogs.error(file.errorString());
        return TGpgResult::Failed;
    }
    file.close();

    const QString output = FMessage.DcrMLItemFileStr;
    const bool jis = FMessage.JISFlg;
    // withParts picks the process slot and whether the missing-program text names GPG2 or GPG. The
    // handler replaces the text body only if gpg wrote output; after a failure the text already
    // shown stays.
    return startAndWait(withParts ? QStringLiteral("JvCreateProcess1inline") : QStringLiteral("JvCreateProcess1"),
                        kStarting, withParts ? kGpg2Missing : kGpgMissing, [this, input, output, jis](const TGpgEnd& end) {
                            if (end.outputExists) {
                                QFile out(output);
                                QByteArray bytes;
                                if (out.open(QIODevice::ReadOnly)) bytes = out.readAll();
                                QString text = jis ? JisToUnicode(bytes) : QString::fromUtf8(bytes);
                                // Text that is not JIS after all is not lost.
                                if (jis && text.isEmpty() && !bytes.isEmpty()) text = DecodeCharset(bytes, {});
                                FView.clearText();
                                FMessage.TextBody = SplitLines(text);
                                FView.setTextLines(FMessage.TextBody);
                            }
                            removeRunFiles(input, output);
                            FView.setStatusText(QString());
                        });
}

// ---- Road 2 ----

TGpgResult TGpgDecryption::DecryptGpgA1(const QString& captionI)
{
    // An entry whose caption contains this text is answered as already decrypted. The test stands
    // before the clearing below, so the text and list II that are on display survive.
    if (captionI.contains(QStringLiteral("無題の添付ファイル"), Qt::CaseInsensitive)) {
        FView.setStatusText(QStringLiteral("復号済みです"));
        return TGpgResult::Stopped;
    }
    FView.clearText();
    FMessage.TextBody.clear();
    FView.clearAttachmentsII();
    FMessage.AttachmentsII.clear();
    FView.showPageTab(PageAttachmentsI);
    // Both commands stay disabled while gpg works; ShowDecryptedOutput enables them again, whether
    // or not there was output.
    FView.setCommandEnabled(QStringLiteral("SavetoDisk"), false);
    FView.setCommandEnabled(QStringLiteral("OpenWith"), false);
    if (captionI.isEmpty()) return TGpgResult::Stopped;

    QDir().mkpath(mailDat());
    const QString input = inputPathFor(captionI);
    QString error;
    if (!saveListI(captionI, input, &error)) {
        FDialogs.error(error);
        return TGpgResult::Stopped;
    }
    return DecryptArmouredFile(input);
}

// Takes a file already saved in the scratch folder and uses it up: CheckArmoured deletes it when
// it is not armoured, and ShowDecryptedOutput deletes it with the output after the run. If gpg is
// missing, the file stays.
TGpgResult TGpgDecryption::DecryptArmouredFile(const QString& inputPath)
{
    const QString input = inputPath;
    const QString output = outputPathFor(input);
    FMessage.MLItemFileStr = input;
    FMessage.DcrMLItemFileStr = output;
    if (!CheckArmoured(FDialogs, input)) return TGpgResult::NotArmoured;
    return startAndWait(QStringLiteral("JvCreateProcess3"), kStartingA1, kGpgMissing,
                        [this, input, output](const TGpgEnd& end) { ShowDecryptedOutput(end, input, output); });
}

void TGpgDecryption::ShowDecryptedOutput(const TGpgEnd& end, const QString& input, const QString& output)
{
    // Empties list II before FOutput.load below, because its entries hold plain pointers to parts
    // that belong to the previous output.
    FView.clearAttachmentsII();
    FMessage.AttachmentsII.clear();
    bool ok = false;
    // ZOOM is a percentage: "150" gives 1.5. Text that is not a number falls back to 0.7 without
    // an error message.
    double zoom = FParams.valueOrDefault(QStringLiteral("ZOOM"), QStringLiteral("70")).trimmed().toDouble(&ok) / 100.0;
    if (!ok) zoom = 0.7;
    FParams.valueOrDefault(QStringLiteral("ZoomFixed"), QStringLiteral("1"));

    if (end.outputExists) {
        FOutput.load(output);
        if (FOutput.hasParts()) {
            // Attachments are listed first, then one body is shown. The first text part in order
            // wins, so a plain text part followed by its HTML alternative shows the plain text.
            listOutputAttachments();
            bool textShown = false;
            for (GMimeObject* part : FOutput.parts()) {
                if (textShown || IsAttachmentPart(part)) continue;
                const QString type = PartMimeType(part);
                if (type.contains(QLatin1String("text/html"))) {
                    // The encrypted body stays the message's kind.
                    const int kind = FMessage.MDatType;
                    FMessage.HtmlBody = DecodedPartText(part);
                    FView.showHtmlBody(FMessage.HtmlBody, zoom);
                    FMessage.MDatType = kind;
                    textShown = true;
                } else if (type.contains(QLatin1String("text/plain"))) {
                    FView.clearText();
                    FMessage.TextBody = SplitLines(DecodedPartText(part));
                    FView.setTextLines(FMessage.TextBody);
                    textShown = true;
                }
            }
        } else {
            FView.clearText();
            FMessage.TextBody = textWithoutParts(FOutput, true);
            FView.setTextLines(FMessage.TextBody);
        }
    }
    removeRunFiles(input, output);
    FView.setCommandEnabled(QStringLiteral("SavetoDisk"), true);
    FView.setCommandEnabled(QStringLiteral("OpenWith"), true);
    FView.setStatusText(QString());
}

// Finds the text of output that has no parts. With alternativeBoundary a boundary named in the
// body takes precedence over DLMTDStr1; the save roads pass false and use the parameter alone.
// Blank lines are collapsed only when RemoveLF is exactly "1".
QStringList TGpgDecryption::textWithoutParts(const TDecryptedOutput& output, bool alternativeBoundary)
{
    QString delimiter = FParams.valueOrDefault(QStringLiteral("DLMTDStr1"), QStringLiteral("--=-="));
    FParams.valueOrDefault(QStringLiteral("DLMTDStr2"), QStringLiteral("=-="));
    if (alternativeBoundary) delimiter = OutputDelimiter(output.bodyLines(), delimiter);
    return TextLines(ExtractBase64TextPart(output.bodyLines(), delimiter,
                                           FParams.value(QStringLiteral("RemoveLF")) == QLatin1String("1")));
}

// Fills list II from FOutput and expects the list to be empty. Each entry registers one icon, so
// an entry's icon index equals its position in the list; skipping or adding a registration would
// shift the icons of all later entries.
void TGpgDecryption::listOutputAttachments()
{
    FView.newAttachmentIconsII();
    for (GMimeObject* part : FOutput.parts()) {
        if (!IsAttachmentPart(part)) continue;
        const QString caption = OutputPartCaption(part);
        FView.setActivePage(PageAttachmentsII);
        const QString suffix = QFileInfo(caption).suffix();
        // A signature such as OpenPGP_signature.asc gets the "dat" icon instead of the one for its
        // extension; report.pdf registers ".pdf".
        if (caption.contains(QLatin1String("OpenPGP_signature"), Qt::CaseInsensitive))
            FView.registerAttachmentIconII(QStringLiteral("dat"));
        else
            // One icon per entry, so a name without extension takes ".dat" as in list I.
            FView.registerAttachmentIconII(suffix.isEmpty() ? QStringLiteral(".dat") : QLatin1Char('.') + suffix);
        FView.rebuildAttachmentIconsII();
        FView.showPageTab(PageAttachmentsII);
        const int index = FMessage.AttachmentsII.size();
        FMessage.AttachmentsII.append({caption, index, part});
        FView.addAttachmentII(caption, index);
    }
}

// Returns the first entry with this caption when several share it. Null means no entry matches or
// the entry has no part, and SaveToDiskD2Gpg then looks in the TNEF folder. The pointer is good
// only until FOutput is loaded again.
GMimeObject* TGpgDecryption::OutputPart(const QString& captionII) const
{
    // Each entry carries what it was filled from: a name alone could find
    // another message's part (two messages each with an image001.png).
    for (const TAttachmentEntry& e : FMessage.AttachmentsII)
        if (e.caption == captionII) return e.part;
    return nullptr;
}

// A saver set in FListISaver takes over completely; otherwise the part is looked up by its caption
// in the current message.
bool TGpgDecryption::saveListI(const QString& caption, const QString& path, QString* error) const
{
    if (FListISaver) return FListISaver(caption, path, error);
    return SavePartToFile(FindAttachmentPart(FMessage, caption), path, error);
}

// ---- Roads 3 and 4 ----

void TGpgDecryption::offerSave(const QStringList& lines, const QString& caption, const QString& saveFolder)
{
    // Suggests the attachment's name as a text file: memo.asc is offered as memo.txt in
    // saveFolder.
    const QString name = ChangeFileExt(CleanFileName(caption), QStringLiteral(".txt"));
    QString target = FDialogs.saveFile(QStringLiteral("名前をつけて保存"), PathJoin(saveFolder, name),
                                       {QStringLiteral("テキストファイル(*.txt)")}, nullptr);
    // An empty path means the dialog was cancelled. The decrypted text is then dropped, as the
    // scratch files are already gone.
    if (target.isEmpty()) return;
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".txt");
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(target);
    // Each line ends in a line feed, so "a", "b" gives "a\nb\n"; no lines give a file of zero
    // bytes instead of a lone line feed.
    const QByteArray bytes = lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) FDialogs.error(file.errorString());
}

TGpgResult TGpgDecryption::SaveToDiskD1Gpg(const QString& captionI, const QString& saveFolder)
{
    for (const char* name : {"SavetoDisk", "SaveToDiskA2", "OpenWith", "OpenWithA2"})
        FView.setCommandEnabled(QString::fromLatin1(name), false);
    if (captionI.isEmpty() || FMessage.AttachmentsI.isEmpty()) return TGpgResult::Stopped;

    QDir().mkpath(mailDat());
    const QString input = inputPathFor(captionI);
    const QString output = outputPathFor(input);
    FMessage.MLItemFileStr = input;
    FMessage.DcrMLItemFileStr = output;
    QString error;
    if (!saveListI(captionI, input, &error)) {
        FDialogs.error(error);
        return TGpgResult::Stopped;
    }
    if (!CheckArmoured(FDialogs, input)) return TGpgResult::NotArmoured;
    return startAndWait(QStringLiteral("JvCreateProcess4"), kStarting, kGpgMissing,
                        [this, input, output, captionI, saveFolder](const TGpgEnd& end) {
                            // The list goes before FOutput.load for the same reason as in
                            // ShowDecryptedOutput: its entries point into the output about to be
                            // replaced.
                            FView.clearAttachmentsII();
                            FMessage.AttachmentsII.clear();
                            QStringList lines;
                            if (end.outputExists) {
                                FOutput.load(output);
                                if (FOutput.hasParts()) {
                                    listOutputAttachments();
                                    lines = FirstPlainTextLines(FOutput);
                                } else {
                                    lines = textWithoutParts(FOutput, false);
                                }
                            }
                            // The text is already in memory, so the files can go before the save
                            // dialog opens; the decrypted copy does not lie in mail_dat while the
                            // user decides.
                            removeRunFiles(input, output);
                            // Nothing to save when gpg wrote nothing; the failure is reported instead.
                            if (end.outputExists) offerSave(lines, captionI, saveFolder);
                            FView.setStatusText(QString());
                        });
}

// Decrypts an entry of list II to a file. The entry comes from the last gpg output or, when it has
// no part there, from the extracted TNEF files.
TGpgResult TGpgDecryption::SaveToDiskD2Gpg(const QString& captionII, const QString& saveFolder)
{
    for (const char* name : {"SavetoDisk", "OpenWith", "OpenWithA1"})
        FView.setCommandEnabled(QString::fromLatin1(name), false);
    if (captionII.isEmpty()) return TGpgResult::Stopped;
    // Here the extension decides, not the content, and case is ignored: key.pgp gives ".PGP" and
    // passes. A name without extension gives "." and is turned away.
    const QString ext = QLatin1Char('.') + QFileInfo(captionII).suffix().toUpper();
    if (ext != QLatin1String(".ASC") && ext != QLatin1String(".GPG") && ext != QLatin1String(".PGP")) {
        FDialogs.information(QStringLiteral("暗号化ファイルではありません"));
        return TGpgResult::Stopped;
    }

    QDir().mkpath(mailDat());
    const QString input = inputPathFor(captionII);
    const QString output = outputPathFor(input);
    FMessage.MLItemFileStr = input;
    FMessage.DcrMLItemFileStr = output;
    QString error;
    if (GMimeObject* part = OutputPart(captionII)) {
        SavePartToFile(part, input, &error);
    } else {
        // An encrypted file that came out of a TNEF attachment.
        const QString tnefFile = ScratchPath(TnefFolder(FWorkingFolder), captionII);
        // QFile::copy refuses to overwrite, so a leftover input from an earlier run would
        // otherwise be decrypted in place of this file.
        QFile::remove(input);
        if (QFileInfo(tnefFile).isFile()) QFile::copy(tnefFile, input);
    }
    return startAndWait(QStringLiteral("JvCreateProcess2inline"), kStarting, kGpgMissing,
                        [this, input, output, captionII, saveFolder](const TGpgEnd& end) {
                            QStringList lines;
                            if (end.outputExists) {
                                // A parser of its own: list II still shows the parts of
                                // the output it was filled from, and saves out of it.
                                TDecryptedOutput decrypted;
                                decrypted.load(output);
                                if (decrypted.hasParts()) {
                                    lines = FirstPlainTextLines(decrypted);
                                } else {
                                    lines = textWithoutParts(decrypted, false);
                                }
                            }
                            removeRunFiles(input, output);
                            if (end.outputExists) offerSave(lines, captionII, saveFolder);
                            FView.setStatusText(QString());
                        });
}
