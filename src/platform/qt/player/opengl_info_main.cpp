// quillframe-opengl-info: prints the desktop's OpenGL renderer (GL_RENDERER)
// and ends with 0, or ends with 1 when no OpenGL context can be made. The
// player asks it so that the OpenGL libraries, which are large (a rasterizer
// on the processors takes some 50 MB), load into the application only when
// it draws with them. Toolkit options (-platform) apply as usual.

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const QGuiApplication application(argc, argv);
    QOpenGLContext context;
    if (!context.create()) return 1;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) return 1;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::printf("%s\n", renderer ? renderer : "");
    // Ends here, the answer given: tearing the context and the connection
    // down would only unload the driver again, which takes longer than the
    // rest (and which ThreadSanitizer's builds stop at).
    std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
}
