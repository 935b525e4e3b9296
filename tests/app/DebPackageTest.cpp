// The Debian package: built once by CPack from this build, unpacked into a
// temporary root, and checked file by file; the command-line program then
// runs from the unpacked tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Holds what one external program left behind, with a code of -1 until a normal exit says
// otherwise. The test is a chain of such runs: cpack writes the package, dpkg-deb reads its
// dependencies, dpkg unpacks it, and the unpacked program is started. Later steps use files or
// output of earlier ones, so the steps that others rest on assert and stop the test, while single
// findings are just expected and the checks go on.
struct TRun {
    int code = -1;
    QString out, err;
};
// Runs a program to its end and collects its output as UTF-8. An empty folder means the test's own
// working directory, and ms limits the wait for the end, one minute unless the caller gives more.
TRun RunProgram(const QString& program, const QStringList& args, const QString& folder = {}, int ms = 60000,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    TRun r;
    // A program that does not start and one that takes too long end alike: the code stays -1 and
    // err says so. The wait after kill() lets the process end before the QProcess is destroyed.
    if (!p.waitForStarted() || !p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.err = program + " did not finish";
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1 and cannot
    // pass for a 0.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

TEST(DebPackage, InstallsEveryFileWithItsDependenciesAndTheCliRuns)
{
    // A system without the Debian tools skips the test. A missing build product below fails it
    // instead, since cpack packs what the build left behind.
    for (const char* tool : {"dpkg-deb", "dpkg", "cpack"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    for (const char* built : {"/bin/quillbox", "/bin/quillbox-cli", "/bin/quillbox-cli-mail", "/desktop/quillbox-cli.1.gz"})
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(QUILLBOX_BUILD_DIR) + built)) << built;

    QTemporaryDir dir;
    // Run in the build folder, where cpack looks for its configuration, while -B sends the package
    // to the temporary folder. Packing gets ten minutes instead of the usual one.
    const TRun cpack = RunProgram("cpack", {"-G", "DEB", "-B", dir.filePath("pkg")}, QUILLBOX_BUILD_DIR, 600000);
    ASSERT_EQ(cpack.code, 0) << cpack.out.toStdString() << cpack.err.toStdString();
    const QStringList debs = QDir(dir.filePath("pkg")).entryList({"*.deb"}, QDir::Files);
    // Exactly one, because the checks below look at the first package alone.
    ASSERT_EQ(debs.size(), 1);
    const QString deb = dir.filePath("pkg/" + debs.first());
    // The prefix ends with the underscore after the version, so the version must match in full
    // while the architecture is left open.
    EXPECT_TRUE(debs.first().startsWith("quillbox_" QUILLBOX_PROJECT_VERSION "_")) << debs.first().toStdString();

    // Libraries through shlibdeps, and what is loaded or run at run time.
    const TRun depends = RunProgram("dpkg-deb", {"-f", deb, "Depends"});
    ASSERT_EQ(depends.code, 0);
    QStringList packages;
    // An entry can carry a version condition after its name, so the text up to the first blank is
    // kept: "libc6 (>= N)" becomes "libc6".
    for (const QString& entry : depends.out.split(',', Qt::SkipEmptyParts))
        packages << entry.trimmed().section(' ', 0, 0);
    for (const char* needed :
         {"libqt6core6", "libqt6widgets6", "libqt6webenginewidgets6", "libqt6webenginecore6-bin", "libqt6sql6",
          "libqt6sql6-ibase", "libfbclient2", "firebird3.0-server-core", "libgmime-3.0-0", "libcurl4", "libssl3",
          "libgsf-1-114", "libqt6keychain1", "gnupg", "xdg-utils", "shared-mime-info", "libc6"})
        EXPECT_TRUE(packages.contains(needed)) << needed << " missing in: " << depends.out.toStdString();
    // removeDuplicates() returns how many entries it took out, so 0 means that no package is named
    // twice, for example once by shlibdeps and once by hand.
    EXPECT_EQ(packages.removeDuplicates(), 0) << depends.out.toStdString();

    const QString root = dir.filePath("root");
    // With -x dpkg just unpacks the files: nothing is installed, no package scripts run, and no
    // root rights are needed.
    ASSERT_EQ(RunProgram("dpkg", {"-x", deb, root}).code, 0);
    QStringList expected{"usr/bin/quillbox",
                         "usr/bin/quillbox-cli",
                         "usr/libexec/quillbox/quillbox-cli-mail",
                         "usr/share/applications/quillbox.desktop",
                         "usr/share/icons/hicolor/scalable/apps/quillbox.svg",
                         "usr/share/mime/packages/quillbox.xml",
                         "usr/share/man/man1/quillbox-cli.1.gz",
                         "usr/share/quillbox/Quillbox.jpg",
                         "usr/share/quillbox/Quillboxhlp.html"};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/quillbox.png").arg(size);
    // Taken from the source folder, so a new help picture is expected in the package without a
    // change here.
    for (const QString& image : QDir(QUILLBOX_SOURCE_DIR "/docs/help/images").entryList({"*.png"}, QDir::Files))
        expected << "usr/share/quillbox/images/" + image;
    for (const QString& file : expected) EXPECT_TRUE(QFileInfo(root + "/" + file).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(root + "/usr/bin/quillbox").isExecutable());

    // The .desktop file as installed, and the types it claims are the ones
    // the package defines.
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        const TRun valid = RunProgram("desktop-file-validate", {root + "/usr/share/applications/quillbox.desktop"});
        EXPECT_EQ(valid.code, 0) << valid.out.toStdString() << valid.err.toStdString();
    }
    QFile mime(root + "/usr/share/mime/packages/quillbox.xml");
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QByteArray types = mime.readAll();
    // A plain text search, not an XML parse, so the double quotes and the spelling of the
    // attributes count.
    EXPECT_TRUE(types.contains("type=\"message/rfc822\"") && types.contains("pattern=\"*.eml\""));
    EXPECT_TRUE(types.contains("type=\"application/vnd.ms-outlook\"") && types.contains("pattern=\"*.msg\""));

    // The command-line program runs from the unpacked tree (its libraries
    // are the system's; the package carries none of its own).
    const TRun help = RunProgram(root + "/usr/bin/quillbox-cli", {"--help"});
    ASSERT_EQ(help.code, 0) << help.err.toStdString();
    ASSERT_TRUE(help.out.contains("commands:"));
    // A mail command is handed to the file under libexec.
    const TRun read = RunProgram(root + "/usr/bin/quillbox-cli",
                                 {"--workdir", dir.path(), "read", "--json", QUILLBOX_SOURCE_DIR "/tests/fixtures/app/html-only.eml"});
    EXPECT_EQ(read.code, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains("\"MessageId\"")) << read.out.toStdString();

    // The manual page names every command the program lists.
    const TRun man = RunProgram("gzip", {"-dc", root + "/usr/share/man/man1/quillbox-cli.1.gz"});
    ASSERT_EQ(man.code, 0);
    // Takes the first word of a line that is indented by exactly two blanks and has a blank after
    // the word. A line indented further does not match, because its third character is a blank and
    // not a letter.
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z]+) "), QRegularExpression::MultilineOption);
    int commands = 0;
    // The help text printed above supplies the names, so a command added there without its own
    // ".SS" section in the manual fails here.
    for (auto it = commandLine.globalMatch(help.out); it.hasNext(); ++commands) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(man.out.contains(".SS " + name + "\n")) << name.toStdString();
    }
    // Without this, a changed layout of the help text could match nothing, and the loop would pass
    // without a single check.
    EXPECT_GE(commands, 10);
}
