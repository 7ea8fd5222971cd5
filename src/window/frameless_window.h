#pragma once

#include <QList>
#include <QMainWindow>

// A main window without the system's title bar and border, whose own widgets cover all of it.
// One widget, the title widget, acts as the caption: pressing and dragging on an empty spot of
// it, or on one of its pass-through children, moves the window. Every other child keeps its
// normal mouse behaviour.
class FramelessWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit FramelessWindow(QWidget *parent = nullptr);
    ~FramelessWindow() override;

    // The caption widget; null turns dragging off. Not owned.
    void setTitleWidget(QWidget *widget);
    // A child of the title widget that counts as caption although it is a widget. Not owned.
    void addPassThroughWidget(QWidget *widget);
    // Call once, before the window is first shown.
    void applyFramelessStyle();
    // Whether a point in logical global (screen) coordinates is caption.
    bool isDragArea(const QPoint &global_position) const;

private slots:
    void onTitleBarDestroyed();

public slots:
    void showFullScreen();

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    QWidget *title_widget = nullptr;
    // Only compared by address with what childAt returns, never dereferenced.
    QList<QWidget *> pass_through_widgets;
};
