#pragma once
#include "event_loop.h"
#include "main_window.h"

#include "pelwick/engine.h"

#include <memory>

namespace pelwick::host {

// The loop's view of an engine.
class EngineLoopAdapter : public LoopEngine {
public:
    explicit EngineLoopAdapter(Engine& engine) : _engine(engine) {}
    int64_t ProcessMessages() override { return _engine.processMessages(); }

private:
    Engine& _engine;
};

// The main window: starts the engine with its view when the window exists (before it is shown), registers the
// plug-ins and hands the engine to the loop; ends the engine when the window goes.
class EngineHostWindow : public MainWindow {
public:
    EngineHostWindow(EngineEventLoop& loop, const EngineProject& project);
    ~EngineHostWindow() override;

    ViewController* viewController() const { return _viewController.get(); }

protected:
    intptr_t HandleMessage(QWindow* window, WindowEvent message, QEvent* event) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    static constexpr int kRevealAtTheLatestMs = 3000;
    void RevealOnFirstFrame();

    EngineEventLoop& _loop;
    EngineProject _project;
    std::unique_ptr<ViewController> _viewController;
    std::unique_ptr<EngineLoopAdapter> _loopEngine;
};

}  // namespace pelwick::host
