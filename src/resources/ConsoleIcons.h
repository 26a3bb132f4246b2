#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The console's images: SVG drawings (icons/*.svg, compiled in under
// ":/icons") rendered to pixmaps when first asked for.
//
// Guarantees:
// - Every image uses one flat palette and is drawn antialiased on a
//   transparent background. The program icon is the same drawing as the one
//   installed into the desktop's icon theme.
// - programIcon() holds 16, 32 and 48 pixel sizes; the tray frames hold 16,
//   24, 32 and 48; the tool bar buttons are 25x25 (with a 50x50 copy for
//   high-density screens). QIcon derives the disabled look of a button.
// - trayFrames() returns exactly kTrayFrameCount icons, index 0..10. Played
//   from 10 down to 0 they show a sheet coming out of the fax machine while
//   its light blinks; no two frames are alike.
// - The results are cached; calls after the first are cheap.
// - Needs a QGuiApplication (any platform plugin, "offscreen" will do).
class ConsoleIcons
{
public:
    enum class Button
    {
        ViewDispatch,
        Print,
        Delete,
        Information,
        Sort,
        Find,
        FindNext,
        ZidaVovadodi,
        Personnel,
        Configuration,
        UserOptions,
        PurgeFull,
        PurgeEmpty,
        Minimize,
    };

    static constexpr int kTrayFrameCount = 11;
    static constexpr int kButtonSize = 25;
    static constexpr int kGlyphSize = 16;

    static QList<Button> allButtons();

    static QIcon programIcon();
    static QIcon disabledProgramIcon();
    static QList<QIcon> trayFrames();
    static QIcon button(Button b);
    // The desktop theme's icon of the same meaning where the freedesktop
    // naming has one and the theme holds it, else button(b).
    static QIcon themedButton(Button b);
    // The freedesktop name themedButton() looks for, or empty for a
    // command of our own that has none.
    static QString themeName(Button b);
    // Any drawing of icons/, by its file's base name, at the tool bar
    // sizes; a null icon for a name that has no drawing.
    static QIcon drawing(const QString& name);
    // The desktop theme's icon of that freedesktop name where the theme
    // holds it, else drawing(name).
    static QIcon themed(const QString& themeIconName, const QString& name);
    // The mark of the status bar's new-faxes pane.
    static QPixmap newFaxesGlyph();
};
