/*
 * Decides once per process whether the web engine runs without the GPU. ProbeDisplay makes a
 * throwaway OpenGL context and records what it reports, SoftwareOnlyGl judges that record, and
 * FlagsWithGpuOff builds the flag string that ChooseWebEngineGpuUse puts into the environment.
 */
#include "app/WebEngineGpu.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {
const char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

TGlProbe ProbeDisplay()
{
    TGlProbe probe;
    probe.platform = QGuiApplication::platformName();
    QOpenGLContext context;
    if (!context.create()) return probe;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return probe;
    probe.contextMade = true;
    QOpenGLFunctions* gl = context.functions();
    probe.renderer = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
    probe.vendor = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_VENDOR)));
    context.doneCurrent();
    return probe;
}
} // namespace

bool SoftwareOnlyGl(const TGlProbe& probe)
{
    static const QStringList noGpuPlatforms{"offscreen", "minimal", "vnc", "linuxfb"};
    if (noGpuPlatforms.contains(probe.platform, Qt::CaseInsensitive)) return true;
    if (!probe.contextMade) return true;
    static const QStringList software{"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    for (const QString& name : software)
        if (probe.renderer.contains(name, Qt::CaseInsensitive) || probe.vendor.contains(name, Qt::CaseInsensitive))
            return true;
    return false;
}

QString FlagsWithGpuOff(const QString& flags)
{
    // Any mention of gpu counts: "--disable-gpu-compositing" comes back as it is, while "
    // --no-sandbox " becomes "--no-sandbox --disable-gpu".
    if (flags.contains(QLatin1String("gpu"), Qt::CaseInsensitive)) return flags;
    return flags.trimmed().isEmpty() ? QStringLiteral("--disable-gpu") : flags.trimmed() + QStringLiteral(" --disable-gpu");
}

bool ChooseWebEngineGpuUse()
{
    // The initialiser runs on the first call only; later calls return the stored answer without
    // probing again.
    static const bool off = [] {
        if (!SoftwareOnlyGl(ProbeDisplay())) return false;
        const QString before = qEnvironmentVariable(kFlagsVariable);
        const QString after = FlagsWithGpuOff(before);
        // Unchanged flags mean the user's choice stands, so the result is false even on a software
        // display.
        if (after == before) return false;
        qputenv(kFlagsVariable, after.toLocal8Bit());
        return true;
    }();
    return off;
}
