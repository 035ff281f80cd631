// Qt child controls: NativeWindow::CreateScrollBar and CreateButton, the
// NativeControl, NativeScrollBar and NativeButton members, and their events
// for the sink: Scroll, ButtonClick.
//
// A QScrollBar moves itself on every user action; ours must only ask. So the
// action is reported (with the thumb's track position), the thumb is put back,
// and it moves when the form sets the new state (inside the same action).
#include <QFont>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {
namespace {

// The controls were laid out for 11-pixel characters at 96 DPI; they grow
// with the window's DPI, as the form scales their places.
void UseSmallFont(QWidget* w, int32_t ppi) {
  QFont font = w->font();
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(11.0 * ppi / 96.0))));
  w->setFont(font);
}

void Prepare(QWidget* w, int32_t ppi) {
  w->setFocusPolicy(Qt::StrongFocus);
  w->setMouseTracking(true);
  // Moves over a control are the control's, never also the window's.
  w->setAttribute(Qt::WA_NoMousePropagation);
  UseSmallFont(w, ppi);
}

class QtScrollBar final : public NativeScrollBar, public QtChild {
 public:
  QtScrollBar(QtNativeWindow& window, bool vertical)
      : window_(window), bar_(new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, window.Surface())) {
    state_.Vertical = vertical;
    Prepare(bar_, window.PixelsPerInch());
    bar_->setTracking(true);
    Push();
    QObject::connect(bar_, &QAbstractSlider::actionTriggered, [this](int action) { Act(action); });
    QObject::connect(bar_, &QAbstractSlider::sliderReleased, [this] {
      Report(ScrollRequest::ThumbPosition, bar_->sliderPosition());
    });
    window_.AddChild(this);
    bar_->show();
  }
  ~QtScrollBar() override {
    window_.RemoveChild(this);
    delete bar_;
  }

  void SetBounds(const WindowRect& b) override { bar_->setGeometry(b.Left, b.Top, b.Width, b.Height); }
  void SetVisible(bool visible) override { bar_->setVisible(visible); }
  void SetEnabled(bool enabled) override { bar_->setEnabled(enabled); }
  void SetHint(const std::string& text) override { bar_->setToolTip(QString::fromUtf8(text)); }
  void SetAccessibleName(const std::string& name) override { bar_->setAccessibleName(QString::fromUtf8(name)); }
  void SetFocus() override { bar_->setFocus(Qt::OtherFocusReason); }
  void SetState(const ScrollBarState& state) override {
    state_ = state;
    Push();
  }

  QWidget* Widget() const override { return bar_; }
  NativeControl& Native() override { return *this; }

 private:
  void Push() {
    const QSignalBlocker quiet(bar_);
    bar_->setOrientation(state_.Vertical ? Qt::Vertical : Qt::Horizontal);
    bar_->setRange(state_.Min, state_.Max);
    bar_->setSingleStep(state_.SmallChange);
    bar_->setPageStep(state_.LargeChange);
    bar_->setValue(state_.Position);
    bar_->setSliderPosition(state_.Position);
  }

  void Act(int action) {
    ScrollRequest request;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: request = ScrollRequest::LineUp; break;
      case QAbstractSlider::SliderSingleStepAdd: request = ScrollRequest::LineDown; break;
      case QAbstractSlider::SliderPageStepSub: request = ScrollRequest::PageUp; break;
      case QAbstractSlider::SliderPageStepAdd: request = ScrollRequest::PageDown; break;
      case QAbstractSlider::SliderToMinimum: request = ScrollRequest::Top; break;
      case QAbstractSlider::SliderToMaximum: request = ScrollRequest::Bottom; break;
      case QAbstractSlider::SliderMove: request = ScrollRequest::ThumbTrack; break;
      default: return;
    }
    const int32_t trackPos = request == ScrollRequest::ThumbTrack ? bar_->sliderPosition() : state_.Position;
    // Back where the form put it; the form's answer moves it.
    {
      const QSignalBlocker quiet(bar_);
      bar_->setSliderPosition(state_.Position);
    }
    Report(request, trackPos);
  }

  void Report(ScrollRequest request, int32_t trackPos) {
    if (EventSink* sink = window_.Sink()) sink->Scroll(*this, request, trackPos);
  }

  QtNativeWindow& window_;
  QScrollBar* bar_;
  ScrollBarState state_;
};

class QtButton final : public NativeButton, public QtChild {
 public:
  explicit QtButton(QtNativeWindow& window) : window_(window), button_(new QPushButton(window.Surface())) {
    Prepare(button_, window.PixelsPerInch());
    QObject::connect(button_, &QPushButton::clicked, [this] {
      if (EventSink* sink = window_.Sink()) sink->ButtonClick(*this);
    });
    window_.AddChild(this);
    button_->show();
  }
  ~QtButton() override {
    window_.RemoveChild(this);
    delete button_;
  }

  void SetBounds(const WindowRect& b) override {
    button_->setGeometry(b.Left, b.Top, b.Width, b.Height);
  }
  void SetVisible(bool visible) override { button_->setVisible(visible); }
  void SetEnabled(bool enabled) override { button_->setEnabled(enabled); }
  void SetHint(const std::string& text) override { button_->setToolTip(QString::fromUtf8(text)); }
  void SetFocus() override { button_->setFocus(Qt::OtherFocusReason); }
  void SetCaption(const std::string& text) override { button_->setText(QString::fromUtf8(text)); }

  QWidget* Widget() const override { return button_; }
  NativeControl& Native() override { return *this; }

 private:
  QtNativeWindow& window_;
  QPushButton* button_;
};

}  // namespace

std::unique_ptr<NativeScrollBar> QtNativeWindow::CreateScrollBar(bool vertical) {
  return std::make_unique<QtScrollBar>(*this, vertical);
}

std::unique_ptr<NativeButton> QtNativeWindow::CreateButton() {
  return std::make_unique<QtButton>(*this);
}

}  // namespace vizo::platform
