#pragma once
// Debug builds only: a driver for the tests that run the program as a process
// of its own (start it, type, crash it, start it again). Release builds compile
// none of it.
//
// It acts only when the environment names a script (QV_TEST_DRIVER). The
// script's lines "answer yes|no|ok|cancel|retry" answer the message boxes in
// order (a box without an answer gets No, or OK when it has only OK); with
// " after PATH" the answer waits, the box's loop running, until the file PATH
// exists (the log has "question ..." meanwhile). The save dialog accepts the
// name it offers. A box that could not be seen (no modal loop can run) is
// logged "unshown ..." instead. The line "printer PATH" makes the default
// printer one whose jobs go into the PDF file PATH (documents named for
// printing on the command line print there). Every other line is a command, run in
// order once start-up is over:
//   type TEXT      types TEXT (UTF-8) into the active document's window
//   enter          a paragraph end
//   waitsafecopy   waits until the active document's safe copy holds its changes
//   segv           a real SIGSEGV inside an edit of the active document (the
//                  edit entry takes the edit back)
//   segvchange     a real SIGSEGV inside a change of the active document that
//                  nothing takes back (the emergency save)
//   segvfatal      a real SIGSEGV inside a change of the active document where
//                  it cannot be thrown: the program ends (emergency copies)
//   save           saves the active document
//   dump PATH      writes the active document's file name and text (UTF-8)
//   command ID     runs the command ID as a menu item would; a dialog it opens
//                  holds the next line until the dialog is closed
//   wait MS        waits MS milliseconds before the next line
//   walk CONTEXT   walks every command the program offers with the caret in
//                  text, in a table cell or a word selected (CONTEXT text,
//                  table or word; shell/CommandWalk.h), one log line each;
//                  real windows and messages meanwhile, answered by the walk.
//                  "walk CONTEXT PART/PARTS" walks one part of the ids.
//                  The script's lines "walkskip ID REASON" leave ids out.
//   waitfor PATH   waits until the file PATH exists
//   placement PATH writes the document area's size and each document window's
//                  place, state, whether it is active and shown, and title
//   window max|normal  maximises or restores the active document window
//   safecopies off no periodic safe copies from here on
//   quit           closes the main window
// What happens goes, a line each, to the log (QV_TEST_DRIVER_LOG, else the
// script's name with ".log"): "ready", each message box ("message ..."), each
// save dialog ("savedialog NAME"), the commands' results, "dialog open" and
// "dialog closed" around the time a dialog holds the script, the driver printer's
// jobs ("printjob start NAME", "printed page N", "printjob end ok|failed") and "done".
namespace qv {

void StartTestDriver();
void StopTestDriver();

} // namespace qv
