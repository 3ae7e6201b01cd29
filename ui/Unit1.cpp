#include "Unit1.h"

#include "DroppedFile.h"
#include "ErrorReport.h"
#include "Failure.h"
#include "KeptWindowSize.h"
#include "LoadMap.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>

namespace trasa {

TForm1* Form1 = nullptr;

namespace {

// The three buttons: their captions and widths, in their order on the window.
constexpr ButtonCaption ButtonCaptions[] = {{"Nacist mapu", 75}, {"Vyber vystup", 75}, {"Zpracovat", 169}};
constexpr int ButtonHeight = 25;
// Narrower cuts of the usual sans-serif families, as Debian ships them (fonts-dejavu-extra).
constexpr const char* NarrowFamilies[] = {"DejaVu Sans Condensed"};

// The design's client area; Image1 keeps these distances to its edges.
constexpr int ImageLeft = 8;
constexpr int ImageTop = 16;
constexpr int ImageRightMargin = 341;
constexpr int ImageBottomMargin = 84;
// The right edge of GroupBox1 and Memo1 and the bottom edge of Memo1: below these the client area scrolls.
constexpr QSize ScrolledExtent(737, 473);

QPushButton* MakeButton(const ButtonCaption& caption, QPoint position, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(caption.caption), parent);
    button->setGeometry(QRect(position, QSize(caption.width, ButtonHeight)));
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* MakeLabel(QPoint position, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->move(position);
    label->adjustSize();
    return label;
}

// Shows a chosen file's name on its label as the layout has it, from its left edge on and cut by the group
// box, and whole as the label's tooltip and accessible description.
void ShowFileName(QLabel* label, const QString& fileName)
{
    label->setText(fileName);
    label->adjustSize();
    // As rich text, so that no name is taken for markup, on one line with its spaces as they are.
    label->setToolTip(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(fileName.toHtmlEscaped()));
    label->setAccessibleDescription(fileName);
}

// Draws a group box with its caption on the frame's top line, half a text line down, as the layout was
// drawn; everything else as the application's style draws it. Set on the group box alone, not its children.
class CaptionOnFrameStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        const QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_GroupBox)
            return rect;
        const QFontMetrics metrics = option->fontMetrics;
        const int half = metrics.height() / 2;
        switch (part) {
        case SC_GroupBoxFrame:
            return option->rect.adjusted(0, half, 0, 0);
        case SC_GroupBoxContents:
            return option->rect.adjusted(2, half + 2, -2, -2);
        case SC_GroupBoxLabel: {
            const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
            const int width = box ? metrics.horizontalAdvance(box->text) + 3 : rect.width();
            return {8, 0, width, metrics.height()};
        }
        default:
            return rect;
        }
    }
    // An etched frame exactly over the rectangle it is given.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect frame = option->rect.adjusted(0, 0, -2, -2);
        painter->save();
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawRect(frame);
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawRect(frame.translated(1, 1));
        painter->restore();
    }
};

// Keeps "Nacist mapu" and "Zpracovat" disabled while a search runs, however the search ends, and gives the
// focus back to the button that had it.
class SearchCommandsLock {
public:
    SearchCommandsLock(QWidget* window, QPushButton* load, QPushButton* run)
        : m_window(window), m_load(load), m_run(run), m_focused(window->focusWidget())
    {
        m_load->setEnabled(false);
        m_run->setEnabled(false);
        m_movedTo = m_window->focusWidget();
    }
    ~SearchCommandsLock()
    {
        m_load->setEnabled(true);
        m_run->setEnabled(true);
        if ((m_focused == m_load || m_focused == m_run) && m_window->focusWidget() == m_movedTo)
            m_focused->setFocus(Qt::OtherFocusReason);
    }
    SearchCommandsLock(const SearchCommandsLock&) = delete;
    SearchCommandsLock& operator=(const SearchCommandsLock&) = delete;

private:
    QWidget* m_window;
    QPushButton* m_load;
    QPushButton* m_run;
    QWidget* m_focused;
    QWidget* m_movedTo = nullptr;
};

// Enter, on the main keys or the keypad, without other modifiers: a focused button of the group box takes it
// as a press, like Space.
bool IsEnterPress(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A character typed with Alt held, which a text area takes as a command key and not as text. Characters typed
// with AltGr still count as text: X and Wayland report AltGr as a group switch, Windows as Control with Alt.
bool IsAltCharacter(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return modifiers.testFlag(Qt::AltModifier) &&
           !(modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier | Qt::MetaModifier)) &&
           !event->text().isEmpty() && event->text().at(0).isPrint();
}

} // namespace

bool CaptionsFit(const QFont& font)
{
    const QFontMetrics metrics(font);
    for (const ButtonCaption& button : ButtonCaptions)
        if (metrics.horizontalAdvance(QString::fromLatin1(button.caption)) + 2 * CaptionMargin > button.width)
            return false;
    return true;
}

QFont WindowFont()
{
    const QString designed = QStringLiteral("MS Sans Serif");
    QFont font;
    font.setPixelSize(11);
    if (QFontDatabase::hasFamily(designed)) {
        font.setFamily(designed);
        return font;
    }
    font.setFamilies({QStringLiteral("Sans Serif"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    if (CaptionsFit(font))
        return font;
    // The common sans-serif families run wider than the design's: a narrower cut of the same height keeps
    // the layout's text lines and leaves the captions room.
    const int height = QFontMetrics(font).height();
    for (const char* family : NarrowFamilies) {
        QFont narrow = font;
        narrow.setFamilies({QString::fromLatin1(family)});
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)) &&
            QFontMetrics(narrow).height() == height && CaptionsFit(narrow))
            return narrow;
    }
    return font;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(WindowFont());
    buildControls();
    m_details.emplace(Image1, WindowFont());
    m_host.emplace(WindowSearchHost::Window{this, &*m_details, [this] { return SaveDialog1->FileName; },
                                            [this] { watchChanged(); }},
                   m_map, m_watched, m_pace);
    connectHandlers();
    buildWatchMenu();
    resize(862, 613);
    move(192, 107);
    setAcceptDrops(true);
    new KeptWindowSize(this);
    Form1 = this;
}

TForm1::~TForm1()
{
    m_clientArea->viewport()->removeEventFilter(this);
    for (QWidget* watched :
         std::initializer_list<QWidget*>{Button1, Button2, Button3, Memo1, Memo1->viewport(), Image1})
        watched->removeEventFilter(this);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildControls()
{
    m_clientArea = new QScrollArea(this);
    m_clientArea->setFrameShape(QFrame::NoFrame);
    m_clientArea->setFocusPolicy(Qt::NoFocus);
    m_clientArea->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_clientArea->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_clientArea->setWidgetResizable(true);
    auto* client = new QWidget;
    client->setMinimumSize(ScrolledExtent);
    m_clientArea->setWidget(client);
    m_clientArea->viewport()->installEventFilter(this);

    // Made first, so that GroupBox1 and Memo1 lie in front of it where they overlap.
    Image1 = new TImage(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(ImageLeft, ImageTop, 513, 513);
    Image1->setAccessibleName(QStringLiteral("Map"));

    GroupBox1 = new QGroupBox(QStringLiteral("Mapa"), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(552, 8, 185, 153);
    GroupBox1->setFocusPolicy(Qt::NoFocus);
    // Opaque, so that the map under it stays hidden where the image area reaches under the group box.
    GroupBox1->setAutoFillBackground(true);
    auto* groupStyle = new CaptionOnFrameStyle;
    groupStyle->setParent(GroupBox1);
    GroupBox1->setStyle(groupStyle);

    Label1 = MakeLabel({8, 16}, GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Button1 = MakeButton(ButtonCaptions[0], {8, 32}, GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Label2 = MakeLabel({8, 64}, GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button2 = MakeButton(ButtonCaptions[1], {8, 80}, GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    Button3 = MakeButton(ButtonCaptions[2], {8, 112}, GroupBox1);
    Button3->setObjectName(QStringLiteral("Button3"));

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(552, 176, 185, 297);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(QStringLiteral("Notes"));
    Memo1->installEventFilter(this);
    // Memo1 would take a dragged file's name as text: files dropped on it are the window's.
    Memo1->viewport()->installEventFilter(this);
    for (QPushButton* button : {Button1, Button2, Button3})
        button->installEventFilter(this);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Memo1);
}

void TForm1::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Button1Click(Button1); }, this); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Button2Click(Button2); }, this); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { RunCommand([this] { Button3Click(Button3); }, this); });
}

void TForm1::buildWatchMenu()
{
    m_watchMenu = new QMenu(this);
    m_watchMenu->setObjectName(QStringLiteral("WatchMenu"));
    // Each item's key works on the whole window, also where the menu is not open.
    const auto item = [this](const QString& text, QKeySequence key, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        m_watchMenu->addAction(action);
        return action;
    };
    m_actions.pause =
        item(QStringLiteral("Pause"), Qt::Key_F5, [this] { m_pace.setPaused(!m_pace.paused()); });
    m_actions.pause->setCheckable(true);
    m_actions.step = item(QStringLiteral("Step"), Qt::Key_F6, [this] { m_pace.step(); });
    m_actions.stop = item(QStringLiteral("Stop"), Qt::Key_F7, [this] { m_pace.stop(); });
    m_watchMenu->addSeparator();
    m_actions.slower = item(QStringLiteral("Slower"), Qt::Key_F3, [this] { m_pace.slower(); });
    m_actions.faster = item(QStringLiteral("Faster"), Qt::Key_F4, [this] { m_pace.faster(); });
    auto* paces = new QActionGroup(this);
    QMenu* paceMenu = m_watchMenu->addMenu(QStringLiteral("Pace"));
    for (qsizetype i = -1; i < qsizetype(SearchPace::Ladder.size()); ++i) {
        const qint32 perSecond = i < 0 ? 0 : SearchPace::Ladder[size_t(i)];
        auto* action = new QAction(perSecond == 0 ? QStringLiteral("Full speed")
                                                  : QStringLiteral("%1 a second").arg(perSecond),
                                   paces);
        action->setCheckable(true);
        action->setData(perSecond);
        connect(action, &QAction::triggered, this, [this, perSecond] { m_pace.setPerSecond(perSecond); });
        paceMenu->addAction(action);
        m_actions.paces.append(action);
    }
    auto* searches = new QActionGroup(this);
    QMenu* searchMenu = m_watchMenu->addMenu(QStringLiteral("Search"));
    for (const bool eachState : {false, true}) {
        auto* action = new QAction(
            eachState ? QStringLiteral("Each state once") : QStringLiteral("Every route"), searches);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, eachState] { setEachState(eachState); });
        searchMenu->addAction(action);
        m_actions.searches.append(action);
    }
    m_watchMenu->addSeparator();
    m_actions.details =
        item(QStringLiteral("Details"), Qt::Key_F2, [this] { setDetailsShown(!detailsShown()); });
    m_actions.details->setCheckable(true);
    connect(&m_pace, &SearchPace::changed, this, &TForm1::watchChanged);
    Image1->installEventFilter(this);
    watchChanged();
}

void TForm1::setDetailsShown(bool shown)
{
    if (shown == detailsShown())
        return;
    m_details->setShown(shown);
    watchChanged();
}

void TForm1::setEachState(bool eachState)
{
    m_eachState = eachState;
    watchChanged();
}

void TForm1::watchChanged()
{
    const bool running = searchRunning();
    m_actions.pause->setChecked(m_pace.paused());
    m_actions.step->setEnabled(running && m_pace.paused());
    m_actions.stop->setEnabled(running && !m_pace.stopped());
    m_actions.slower->setEnabled(m_pace.perSecond() != SearchPace::Ladder.front());
    m_actions.faster->setEnabled(m_pace.perSecond() != 0);
    for (QAction* action : std::as_const(m_actions.paces))
        action->setChecked(action->data().toInt() == m_pace.perSecond());
    m_actions.searches[0]->setChecked(!m_eachState);
    m_actions.searches[1]->setChecked(m_eachState);
    m_actions.details->setChecked(detailsShown());
    m_details->update(m_map, m_watched, m_pace);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_clientArea->setGeometry(rect());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1->viewport() && answerDrag(event))
        return true;
    if (watched == m_clientArea->viewport() && event->type() == QEvent::Resize) {
        placeImage();
        RunCommand([this] { FormResize(this); }, this);
    }
    if (watched == Image1 && event->type() == QEvent::ContextMenu) {
        m_watchMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Memo1 && IsAltCharacter(key))
            return true;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->parentWidget() == GroupBox1 && button->isEnabled() && IsEnterPress(key)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::placeImage()
{
    const QSize visible = m_clientArea->viewport()->size();
    Image1->setGeometry(ImageLeft, ImageTop, std::max(visible.width() - ImageLeft - ImageRightMargin, 0),
                        std::max(visible.height() - ImageTop - ImageBottomMargin, 0));
}

void TForm1::Button1Click(QObject* Sender)
{
    Q_UNUSED(Sender);
    if (OpenDialog1->Execute())
        ShowFileName(Label1, OpenDialog1->FileName);
    loadChosenMap();
}

void TForm1::loadChosenMap()
{
    LoadMap(m_map, OpenDialog1->FileName, Image1);
    // The route found, the counts, the queue and the ending belong to the map searched last.
    m_details->mapLoaded();
    m_details->update(m_map, m_watched, m_pace);
}

void TForm1::Button2Click(QObject* Sender)
{
    Q_UNUSED(Sender);
    if (SaveDialog1->Execute())
        ShowFileName(Label2, SaveDialog1->FileName);
}

void TForm1::Button3Click(QObject* Sender)
{
    Q_UNUSED(Sender);
    const Cell start = LoadMap(m_map, OpenDialog1->FileName, Image1);
    // Emptying an empty memo lays out and repaints it all the same; with nothing to undo or redo, it is left.
    const QTextDocument* notes = Memo1->document();
    if (!notes->isEmpty() || notes->isUndoAvailable() || notes->isRedoAvailable())
        Memo1->clear();
    const SearchCommandsLock lock(this, Button1, Button3);
    watchSearch(start);
}

void TForm1::watchSearch(Cell start)
{
    m_details->forgetSearch();
    // The search chosen last is the one that runs.
    m_watched.choose(m_eachState);
    m_host->searchStarting();
    // The menu's items follow the search as it starts and, whichever way it ends, once it has ended.
    struct Ended {
        TForm1* window;
        ~Ended() { window->watchChanged(); }
    } ended{this};
    // A failure ends the search with the outcome so far, which the details show; the error report shows
    // the failure.
    const auto failed = [this](const QString& text) {
        SearchOutcome outcome = m_watched.eachState() ? m_stateSearch.outcome() : m_search.outcome();
        outcome.failure = text;
        m_details->ended(outcome);
    };
    try {
        const SearchOptions options{Image1, nullptr, &*m_host, &*m_host};
        m_details->ended(m_watched.eachState() ? m_stateSearch.RunSearch(m_map, start, options)
                                               : m_search.RunSearch(m_map, start, options));
    } catch (const Failure& failure) {
        failed(failure.text());
        throw;
    } catch (const std::bad_alloc&) {
        failed(QStringLiteral("Out of memory"));
        throw;
    }
}

void TForm1::FormResize(QObject* Sender)
{
    Q_UNUSED(Sender);
    // The running search goes on with the grid it has: repaint that grid at the new size, read nothing.
    if (searchRunning()) {
        PaintMap(m_map, Image1);
        return;
    }
    if (QFileInfo(OpenDialog1->FileName).isFile())
        LoadMap(m_map, OpenDialog1->FileName, Image1);
}

void TForm1::OpenOnceShown(const QString& mapFile, const QString& solutionFile)
{
    if (!solutionFile.isEmpty()) {
        SaveDialog1->FileName = solutionFile;
        ShowFileName(Label2, solutionFile);
    }
    m_mapOnShow = mapFile;
}

void TForm1::openMap(const QString& fileName)
{
    OpenDialog1->FileName = fileName;
    ShowFileName(Label1, fileName);
    loadChosenMap();
}

bool TForm1::mapCanBeChosen() const
{
    return Button1->isEnabled() && !searchRunning() && !QApplication::activeModalWidget();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    if (!m_mapOnShow.isEmpty()) {
        // After the show and the resizes that it sends, in the event loop, as a command of the window.
        QTimer::singleShot(0, this, [this, fileName = std::exchange(m_mapOnShow, QString())] {
            RunCommand([&] { openMap(fileName); }, this);
        });
    }
}

bool TForm1::answerDrag(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData() || !drop->mimeData()->hasUrls())
        return false;
    // The file is only read: a drag that offers neither a copy nor a link (a move would have its source
    // remove the file) is refused.
    const Qt::DropActions possible = drop->possibleActions();
    const Qt::DropAction action = possible.testFlag(Qt::CopyAction)   ? Qt::CopyAction
                                  : possible.testFlag(Qt::LinkAction) ? Qt::LinkAction
                                                                      : Qt::IgnoreAction;
    const QString fileName = DroppedFile(drop->mimeData());
    if (fileName.isEmpty() || action == Qt::IgnoreAction || !mapCanBeChosen()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop) {
        // Loaded from the event loop, once the drag has ended: a failure's box must not hold the drag's
        // source waiting for its answer.
        QTimer::singleShot(0, this, [this, fileName] {
            if (mapCanBeChosen())
                RunCommand([&] { openMap(fileName); }, this);
        });
    }
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!answerDrag(event))
        event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!answerDrag(event))
        event->ignore();
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (!answerDrag(event))
        event->ignore();
}

bool TForm1::event(QEvent* event)
{
    // A modal box opened while a processing holds the window's frame: the window is drawn under the box.
    if (event->type() == QEvent::WindowBlocked)
        m_host->releaseFrame();
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (searchRunning()) {
        m_host->close();
        m_pace.wake();
    }
    QWidget::closeEvent(event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key, wherever the focus is but in Memo1, which has a menu of its own; the right button on the
    // map area alone (eventFilter).
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QWidget::contextMenuEvent(event);
        return;
    }
    m_watchMenu->popup(Image1->mapToGlobal(QPoint(0, 0)));
}

} // namespace trasa
