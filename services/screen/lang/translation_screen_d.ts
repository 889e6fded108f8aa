<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Define</name>
    <message>
        <source>Cannot display image</source>
        <translation>Bild kann nicht angezeigt werden</translation>
    </message>
    <message>
        <source>Displaying RGB input image</source>
        <translation>RGB-Eingangsbild wird angezeigt</translation>
    </message>
    <message>
        <source>Do you really want to delete?</source>
        <translation>Wirklich löschen?</translation>
    </message>
    <message>
        <source>Do you really want to initialize?</source>
        <translation>Wirklich initialisieren?</translation>
    </message>
    <message>
        <source>Format completed</source>
        <translation>Formatierung abgeschlossen</translation>
    </message>
    <message>
        <source>Format failed</source>
        <translation>Formatierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Format?</source>
        <translation>Formatieren?</translation>
    </message>
    <message>
        <source>Formatting...</source>
        <translation>Formatierung läuft...</translation>
    </message>
    <message>
        <source>Functions are limited when in mass storage mode</source>
        <translation>Im Massenspeichermodus sind die Funktionen eingeschränkt</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Standard-Gateway</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP Adresse</translation>
    </message>
    <message>
        <source>Initialize completed</source>
        <translation>Initialisierung abgeschlossen</translation>
    </message>
    <message>
        <source>Initialize failed</source>
        <translation>Initialisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initialisierung läuft...</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC-Adresse</translation>
    </message>
    <message>
        <source>Multimedia file delete failed</source>
        <translation>Löschen der Multimediadatei fehlgeschlagen</translation>
    </message>
    <message>
        <source>Multimedia file delete successful</source>
        <translation>Multimediadatei gelöscht</translation>
    </message>
    <message>
        <source>Net Mask</source>
        <translation>Subnetzmaske</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Netzwerkeinstellung</translation>
    </message>
    <message>
        <source>OK to delete?</source>
        <translation>Löschen?</translation>
    </message>
    <message>
        <source>OK to format?</source>
        <translation>Formatieren?</translation>
    </message>
    <message>
        <source>Production Date</source>
        <translation>Produktionsdatum</translation>
    </message>
    <message>
        <source>Production Name</source>
        <translation>Produktionsname</translation>
    </message>
    <message>
        <source>Production Version</source>
        <translation>Produktionsversion</translation>
    </message>
    <message>
        <source>Restart is required to initialize.
Do you want to initialize?</source>
        <translation>Zum Initialisieren ist ein Neustart erforderlich.
Initialisieren?</translation>
    </message>
    <message>
        <source>SD card full
Video recording ending</source>
        <translation>SD-Karte voll
Videoaufnahme wird beendet</translation>
    </message>
    <message>
        <source>SD card not ready</source>
        <translation>SD-Karte nicht bereit</translation>
    </message>
    <message>
        <source>SD card/USB memory not ready</source>
        <translation>SD-Karte/USB-Speicher nicht bereit</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Ordnungsnummer</translation>
    </message>
    <message>
        <source>static</source>
        <translation>statisch</translation>
    </message>
</context>
</TS>
