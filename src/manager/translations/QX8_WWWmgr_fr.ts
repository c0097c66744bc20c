<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="19"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Gestionnaire du serveur « Quirolex WWW Search »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Stopped</source>
        <translation>Arrêté</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Starting</source>
        <translation>Démarrage en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Stopping</source>
        <translation>Arrêt en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Running</source>
        <translation>En marche</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Resuming</source>
        <translation>Reprise en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Pausing</source>
        <translation>Mise en pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Not Installed</source>
        <translation>Non installé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; : %1</source>
        <translation>Serveur « Quirolex WWW Search » : %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="51"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>Les réglages ne sont PAS valides<byte value="xd"/><byte value="xd"/>Corrigez-les avant d&apos;enregistrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="53"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>could NOT be stopped.<byte value="xd"/><byte value="xd"/>You will need to perform a manual restart</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>n&apos;a PAS pu être arrêté.<byte value="xd"/><byte value="xd"/>Vous devrez le redémarrer vous-même</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="56"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés<byte value="xd"/><byte value="xd"/>et le service a redémarré</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>BUT the service did not restart</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés<byte value="xd"/><byte value="xd"/>MAIS le service n&apos;a pas redémarré</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="163"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Enregistrer les réglages et redémarrer le service</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="171"/>
        <source>Quirolex Server ...</source>
        <translation>Serveur Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>Host</source>
        <translation>Hôte</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>(IP or DNS name)</source>
        <translation>(adresse IP ou nom DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="173"/>
        <source>IP or DNS name</source>
        <translation>Adresse IP ou nom DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>(Default 16001)</source>
        <translation>(16001 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="178"/>
        <source>Web Server ...</source>
        <translation>Serveur web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>Web Server Listening Port</source>
        <translation>Port d&apos;écoute du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>(Default 8181)</source>
        <translation>(8181 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="180"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Dossier « racine » du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="183"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Choisir le dossier utilisé comme « racine web »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="196"/>
        <source>Web Search Parameters ...</source>
        <translation>Paramètres de la recherche web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>Max Results Returned</source>
        <translation>Nombre maximal de résultats</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>(Default 100)</source>
        <translation>(100 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="198"/>
        <source>Hide LOST resources</source>
        <translation>Masquer les documents PERDUS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="199"/>
        <source>Hide ORDERED resources</source>
        <translation>Masquer les documents COMMANDÉS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="204"/>
        <source>Searchable Collections</source>
        <translation>Fonds interrogés</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>Les dossiers sous %1 n&apos;ont PAS pu être créés<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="257"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être lus<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="303"/>
        <source>Select folder to monitor</source>
        <translation>Choisir le dossier</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="317"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être enregistrés<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <source>Save and restart</source>
        <translation>Enregistrer et redémarrer</translation>
    </message>
    <message>
        <source>not a whole number</source>
        <translation>pas un nombre entier</translation>
    </message>
    <message>
        <source>must be from %1 to %2</source>
        <translation>doit être entre %1 et %2</translation>
    </message>
    <message>
        <source>none: plain HTTP</source>
        <translation>aucun : HTTP simple</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Certificat</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Clé</translation>
    </message>
    <message>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Choisir le fichier du certificat (PEM, chaîne complète)</translation>
    </message>
    <message>
        <source>Select the private key file (PEM)</source>
        <translation>Choisir le fichier de la clé privée (PEM)</translation>
    </message>
    <message>
        <source>Select the certificate file</source>
        <translation>Choisir le fichier du certificat</translation>
    </message>
    <message>
        <source>Select the key file</source>
        <translation>Choisir le fichier de la clé</translation>
    </message>
    <message>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés.<byte value="xd"/><byte value="xd"/>Le service n&apos;est pas installé sur cet ordinateur, il n&apos;a donc pas été redémarré. Installez le paquet quirolex-www (ou lancez QX8_WWW) et il utilisera les nouveaux réglages.</translation>
    </message>
</context>
</TS>
