// XML parsed under the switch settings of the first byte, searched, written back.
#include "foundation/XML.h"

#include <cstddef>
#include <cstdint>

// Parses the whole input, its switch byte included, then looks up a fixed path, writes the tree
// out and releases it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    uint8_t Switches = Size ? Data[0] : 0;
    // These switches outlive a call, so each run sets all four; 5 turns on trimming and content
    // nodes.
    qv::XMLTrimText = Switches & 1;
    qv::XMLOpenDocumentMode = Switches & 2;
    qv::XMLContentNodes = Switches & 4;
    qv::XMLLineBreaks = Switches & 8;
    qv::ClearXMLAttributes();
    qv::TXML* Root = qv::ParseXML(Data, Size);
    qv::WideString Value;
    Root->FindChild("w:body")->FindChild("w:p")->FindAttr("w:val", Value);
    Root->PreserveSpace = 1;
    qv::XMLToText(Root, "<?xml version=\"1.0\"?>");
    qv::ReleaseXMLTree(Root);
    qv::ClearXMLAttributes();
    return 0;
}
