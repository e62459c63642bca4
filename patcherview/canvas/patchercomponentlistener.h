// patchercomponentlistener.h: the hooks through which a patcher component tells its editing
// aids what the mouse does; each does nothing unless a listener takes it. The listeners read the
// details (hover target, mouse position, selection) from the patcher component.
#pragma once

class PatchlineComponent;
class PatcherComponent;

class PatcherComponentListener {
  public:
    virtual ~PatcherComponentListener() = default;
    virtual void patcherComponentDeleted(PatcherComponent &) {}
    virtual void outletEntered(PatcherComponent &) {}
    virtual void outletExited(PatcherComponent &) {}
    virtual void inletEntered(PatcherComponent &) {}
    virtual void inletExited(PatcherComponent &) {}
    virtual void connectionStarted(PatcherComponent &) {}
    virtual void connectionEnded(PatcherComponent &) {}
    virtual void boxEntered(PatcherComponent &) {}
    virtual void boxExited(PatcherComponent &) {}
    virtual void boxMouseMoved(PatcherComponent &) {}
    virtual void boxMouseDown(PatcherComponent &) {}
    virtual void boxHookReserved(PatcherComponent &) {}
    virtual void boxMouseUp(PatcherComponent &) {}
    virtual void patchlineEntered(PatcherComponent &) {}
    virtual void patchlineMouseMoved(PatcherComponent &) {}
    virtual void patchlineMouseDown(PatcherComponent &) {}
    virtual void patchlineMouseUp(PatcherComponent &) {}
    virtual void patchlineExited(PatcherComponent &) {}
    virtual void lockedPatchlineEntered(PatcherComponent &) {}
    virtual void lockedPatchlineExited(PatcherComponent &) {}
    virtual void boxMoveStarted(PatcherComponent &, bool /*byMouse*/) {}
    virtual void boxMoved(PatcherComponent &) {}
    virtual void boxMoveEnded(PatcherComponent &) {}
    virtual void boxSizeStarted(PatcherComponent &, bool /*byMouse*/) {}
    virtual void boxSized(PatcherComponent &) {}
    virtual void boxSizeEnded(PatcherComponent &) {}
    virtual void patchlineComponentRemoved(PatcherComponent &, PatchlineComponent &) {}
};
