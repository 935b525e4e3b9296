#pragma once
// Whether the web engine draws with the GPU. On a display without hardware
// OpenGL (a virtual machine, a remote desktop, Xvfb) the engine's GPU
// process can leave the first page waiting past the reader's wait, so the
// HTML view never comes up; drawn in software it comes up at once.
#include <QString>

// What the display's OpenGL looks like: the platform plugin's name, whether
// a context could be made current, and the renderer and vendor strings.
struct TGlProbe {
    QString platform;
    bool contextMade = false;
    QString renderer;
    QString vendor;
};

// True when the display offers no hardware OpenGL: no context, a platform
// without a GPU path, or a software rasteriser (llvmpipe, softpipe, ...).
bool SoftwareOnlyGl(const TGlProbe& probe);

// The engine's flags with its GPU use switched off. Flags the user gave that
// already speak of the GPU are his choice and come back unchanged.
QString FlagsWithGpuOff(const QString& flags);

// Probes the display once and, when it is software only, switches the
// engine's GPU use off (QTWEBENGINE_CHROMIUM_FLAGS). Runs after the
// application object exists and before the engine's first profile, which
// reads the flags. True when the GPU was switched off.
bool ChooseWebEngineGpuUse();
