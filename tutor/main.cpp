// dorvazun: the DORVA intelligent tutor. Start-up is wired in by the engine work.
int main() { return 0; }
