namespace scrivlet {
const char* scrivletEditorVersion() { return "0.1.0"; }
} // namespace scrivlet
