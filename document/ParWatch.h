#pragma once
// A watch on paragraph text: code that keeps something derived from the text of
// paragraphs (the word completion's index of a document's words) hears when a
// paragraph's text may have changed and when a paragraph object goes away, so it
// can redo only what those paragraphs gave. One watcher at a time; none by default.
namespace qv {

class TPar;

// Gone: the paragraph object is being destroyed (its address may be reused).
using TParWatch = void (*)(const TPar& Par, bool Gone);

void SetParWatch(TParWatch Watch);
void NotifyParWatch(const TPar& Par, bool Gone);

} // namespace qv
