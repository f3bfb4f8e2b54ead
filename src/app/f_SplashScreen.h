#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

// The start-up picture: a window without border or title bar, centred on
// the screen, 877 x 441 pixels, showing the festive Gastwerk picture. It
// stays at least minimumMs() on screen, counted from when it appeared; the
// main window closes it at the end of its first showing, which destroys it
// (create it with new: it deletes itself on close).
class TSplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int help_context = 5;
    static constexpr int default_minimum_ms = 2000;

    explicit TSplashScreen(int minimumMs = default_minimum_ms);
    ~TSplashScreen() override;

    // Shows the window and paints it at once, so that it is visible while the
    // rest of the program loads.
    void showAndPaint();

    int minimumMs() const { return m_minimumMs; }
    // How long it still has to stay visible; 0 once the minimum is reached
    // (and when it was never shown).
    int remainingMs() const;
    // Waits until the minimum time is reached. Events keep being processed
    // (the picture repaints), user input waits until after.
    void waitMinimum();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_minimumMs;
    QImage m_picture;
    QElapsedTimer m_visibleSince;
    bool m_paintedExposed = false;
};

// The splash window while it exists: set by TSplashScreen's constructor,
// null again once it is destroyed. The main window connects to the database
// only while it is set, that is at its first showing.
extern QPointer<TSplashScreen> SplashScreen;
