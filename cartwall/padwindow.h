#pragma once

class SoundBoard;

// What a pad asks of the window it sits in. The desk's main window implements
// it; a pad in any other window goes without the busy overlay and the designer.
class PadWindow
{
public:
    // A pad reading a video for its thumbnail brackets the work with these;
    // they drive the busy overlay.
    virtual void beginMediaLoading() = 0;
    virtual void endMediaLoading() = 0;
    virtual void openPlaylistDesigner(SoundBoard *p_board) = 0;

protected:
    ~PadWindow() = default;
};
