<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>Define</name>
    <message>
        <source>Cannot display image</source>
        <translation>Cannot display image</translation>
    </message>
    <message>
        <source>Displaying RGB input image</source>
        <translation>Displaying RGB input image</translation>
    </message>
    <message>
        <source>Do you really want to delete?</source>
        <translation>Do you really want to delete? </translation>
    </message>
    <message>
        <source>Do you really want to initialize?</source>
        <translation>Do you really want to initialize?</translation>
    </message>
    <message>
        <source>Format completed</source>
        <translation>Format completed</translation>
    </message>
    <message>
        <source>Format failed</source>
        <translation>Format failed</translation>
    </message>
    <message>
        <source>Format?</source>
        <translation>Format?</translation>
    </message>
    <message>
        <source>Formatting...</source>
        <translation>Formatting...</translation>
    </message>
    <message>
        <source>Functions are limited when in mass storage mode</source>
        <translation>Functions are limited when in mass storage mode</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>Initialize completed</source>
        <translation>Initialize completed</translation>
    </message>
    <message>
        <source>Initialize failed</source>
        <translation>Initialize failed</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initializing...</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>Multimedia file delete failed</source>
        <translation>Multimedia file delete failed</translation>
    </message>
    <message>
        <source>Multimedia file delete successful</source>
        <translation>Multimedia file delete successful</translation>
    </message>
    <message>
        <source>Net Mask</source>
        <translation>Net Mask</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Network Setting</translation>
    </message>
    <message>
        <source>OK to delete?</source>
        <translation>OK to delete?</translation>
    </message>
    <message>
        <source>OK to format?</source>
        <translation>Do you really want to format ?</translation>
    </message>
    <message>
        <source>Production Date</source>
        <translation>Production Date</translation>
    </message>
    <message>
        <source>Production Name</source>
        <translation>Production Name</translation>
    </message>
    <message>
        <source>Production Version</source>
        <translation>Production Version</translation>
    </message>
    <message>
        <source>Restart is required to initialize.
Do you want to initialize?</source>
        <translation>Restart is required to initialize.
Do you want to initialize?</translation>
    </message>
    <message>
        <source>SD card full
Video recording ending</source>
        <translation>SD card full
Video recording ending</translation>
    </message>
    <message>
        <source>SD card not ready</source>
        <translation>SD card not ready</translation>
    </message>
    <message>
        <source>SD card/USB memory not ready</source>
        <translation>SD card/USB memory not ready</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>static</source>
        <translation>static</translation>
    </message>
</context>
</TS>
