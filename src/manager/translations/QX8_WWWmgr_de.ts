<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="19"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Verwaltung des Servers „Quirolex WWW Search“</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Starting</source>
        <translation>Wird gestartet</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Stopping</source>
        <translation>Wird angehalten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Resuming</source>
        <translation>Wird fortgesetzt</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Pausing</source>
        <translation>Wird pausiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Not Installed</source>
        <translation>Nicht installiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; : %1</source>
        <translation>Server „Quirolex WWW Search“: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="51"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>Die Einstellungen sind NICHT gültig<byte value="xd"/><byte value="xd"/>Bitte vor dem Speichern korrigieren</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="53"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>could NOT be stopped.<byte value="xd"/><byte value="xd"/>You will need to perform a manual restart</source>
        <translation>Dienst: QX8_WWWservice<byte value="xd"/><byte value="xd"/>konnte NICHT angehalten werden.<byte value="xd"/><byte value="xd"/>Bitte starten Sie ihn selbst neu</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="56"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Dienst: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert<byte value="xd"/><byte value="xd"/>und der Dienst neu gestartet</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>BUT the service did not restart</source>
        <translation>Dienst: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert,<byte value="xd"/><byte value="xd"/>ABER der Dienst ist nicht wieder gestartet</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="163"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Einstellungen speichern und Dienst neu starten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="171"/>
        <source>Quirolex Server ...</source>
        <translation>Quirolex-Server ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>(IP or DNS name)</source>
        <translation>(IP-Adresse oder DNS-Name)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="173"/>
        <source>IP or DNS name</source>
        <translation>IP-Adresse oder DNS-Name</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>(Default 16001)</source>
        <translation>(Standard 16001)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="178"/>
        <source>Web Server ...</source>
        <translation>Webserver ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>Web Server Listening Port</source>
        <translation>Port des Webservers</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>(Default 8181)</source>
        <translation>(Standard 8181)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="180"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Stammordner des Webservers</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="183"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Ordner wählen, der als Web-Stammordner dient</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="196"/>
        <source>Web Search Parameters ...</source>
        <translation>Einstellungen der Websuche ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>Max Results Returned</source>
        <translation>Höchstzahl der Treffer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>(Default 100)</source>
        <translation>(Standard 100)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="198"/>
        <source>Hide LOST resources</source>
        <translation>VERLORENE Medien ausblenden</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="199"/>
        <source>Hide ORDERED resources</source>
        <translation>BESTELLTE Medien ausblenden</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="204"/>
        <source>Searchable Collections</source>
        <translation>Durchsuchte Bestände</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>Die Ordner unter %1 konnten NICHT angelegt werden<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="257"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Die Einstellungen konnten NICHT gelesen werden<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="303"/>
        <source>Select folder to monitor</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="317"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Die Einstellungen konnten NICHT gespeichert werden<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <source>Save and restart</source>
        <translation>Speichern und neu starten</translation>
    </message>
    <message>
        <source>not a whole number</source>
        <translation>keine ganze Zahl</translation>
    </message>
    <message>
        <source>must be from %1 to %2</source>
        <translation>muss zwischen %1 und %2 liegen</translation>
    </message>
    <message>
        <source>none: plain HTTP</source>
        <translation>keins: einfaches HTTP</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Zertifikat</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Zertifikatsdatei wählen (PEM, ganze Kette)</translation>
    </message>
    <message>
        <source>Select the private key file (PEM)</source>
        <translation>Datei des privaten Schlüssels wählen (PEM)</translation>
    </message>
    <message>
        <source>Select the certificate file</source>
        <translation>Zertifikatsdatei wählen</translation>
    </message>
    <message>
        <source>Select the key file</source>
        <translation>Schlüsseldatei wählen</translation>
    </message>
    <message>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert.<byte value="xd"/><byte value="xd"/>Der Dienst ist auf diesem Computer nicht installiert und wurde daher nicht neu gestartet. Installieren Sie das Paket quirolex-www (oder starten Sie QX8_WWW), dann verwendet er die neuen Einstellungen.</translation>
    </message>
</context>
</TS>
